/*
 * Answers DXIL unconditionally, so callers need no device to ask.
 */
#include "platform/program_format.h"

namespace luxara::platform {

Direct3D12Code Direct3D12ProgramCode() {
  return Direct3D12Code::kDxil;
}

}  // namespace luxara::platform
