// The one Direct3D 12 call the add-on makes itself, on the native command list behind a host
// command list (the host's get_native()): binding a buffer's unordered-access view as a graphics
// root parameter by its GPU address. win32_d3d12.cpp calls the ID3D12GraphicsCommandList;
// posix_d3d12.cpp calls whatever object the handle points to through the same COM layout.
#pragma once

#include <cstdint>

namespace luxara::platform {

// Does nothing for a null command list.
void SetGraphicsRootUnorderedAccessView(uint64_t native_command_list, uint32_t root_parameter,
                                        uint64_t gpu_address);

}  // namespace luxara::platform
