// Whether replacement code is in the format a device takes. Handing a device code it cannot read
// breaks the game's pipeline (on Direct3D 12 its creation fails), so a replacement is used only
// when its code is SPIR-V on Vulkan, and on Direct3D 12 a "DXBC" container whose DXIL part is
// there and whole. The Direct3D 12 device of the simulation host runs on Vulkan and takes SPIR-V
// (platform/program_format.h). The code of the other APIs is not examined.
#pragma once

#include <cstdint>
#include <span>

#include "host/api.h"

namespace luxara::utils::shader {

enum class ProgramFormat { kUnchecked, kSpirv, kDxil };

// The format that devices of `api` take on this platform.
ProgramFormat DeviceProgramFormat(reshade::api::device_api api);

enum class ProgramFit {
  kFits,
  kOtherFormat,       // not code of the wanted format at all (SPIR-V for DXIL, or the reverse)
  kDamagedContainer,  // a "DXBC" container whose header, part table or DXIL part runs out of it
  kNoDxilPart,        // a whole "DXBC" container without a DXIL part
};

ProgramFit CheckProgramFormat(ProgramFormat wanted, std::span<const uint8_t> code);

// Why code that does not fit is not used, for the log: "this build carries no Direct3D 12
// program", ...
const char* ProgramMisfitReason(ProgramFormat wanted, ProgramFit fit);

}  // namespace luxara::utils::shader
