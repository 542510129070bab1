#include "platform/program_format.h"

namespace luxara::platform {

// The simulation host's device answers as Direct3D 12 but runs its programs on Vulkan.
Direct3D12Code Direct3D12ProgramCode() {
  return Direct3D12Code::kSpirv;
}

}  // namespace luxara::platform
