// Which GPU program format a Direct3D 12 device takes on this platform. On Windows that is DXIL
// (a "DXBC" container), the only code the Direct3D 12 runtime reads. A Direct3D 12 device on POSIX
// is a model of one over Vulkan, which builds its pipelines from SPIR-V.
#pragma once

namespace luxara::platform {

enum class Direct3D12Code { kDxil, kSpirv };

Direct3D12Code Direct3D12ProgramCode();

}  // namespace luxara::platform
