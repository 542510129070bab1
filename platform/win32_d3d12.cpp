/*
 * Binds a GPU address as a graphics root unordered access view on a command list passed as a plain
 * integer; zero records nothing.
 */
#include <windows.h>

#include <d3d12.h>

#include "platform/d3d12_native.h"

namespace luxara::platform {

void SetGraphicsRootUnorderedAccessView(uint64_t native_command_list, uint32_t root_parameter,
                                        uint64_t gpu_address) {
  auto* list = reinterpret_cast<ID3D12GraphicsCommandList*>(native_command_list);
  if (list != nullptr) {
    list->SetGraphicsRootUnorderedAccessView(root_parameter, gpu_address);
  }
}

}  // namespace luxara::platform
