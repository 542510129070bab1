#include "platform/program_format.h"

namespace luxara::platform {

// A Direct3D 12 device on POSIX answers as Direct3D 12 but runs its programs on Vulkan.
Direct3D12Code Direct3D12ProgramCode() {
  return Direct3D12Code::kSpirv;
}

}  // namespace luxara::platform
