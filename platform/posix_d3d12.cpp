// On POSIX the native command list is reached as a COM object is: its first member is
// the table of its methods, in ID3D12GraphicsCommandList's order, and each method takes the
// object first.
#include "platform/d3d12_native.h"

#include <cstddef>

namespace luxara::platform {
namespace {

// After IUnknown's 3, ID3D12Object's 4, ID3D12DeviceChild's 1, ID3D12CommandList's 1 and the 33
// methods of the command list that come before it.
constexpr size_t kSetGraphicsRootUnorderedAccessViewSlot = 42;

using SetRootView = void (*)(void* self, uint32_t root_parameter, uint64_t gpu_address);

}  // namespace

void SetGraphicsRootUnorderedAccessView(uint64_t native_command_list, uint32_t root_parameter,
                                        uint64_t gpu_address) {
  if (native_command_list == 0) {
    return;
  }
  void* object = reinterpret_cast<void*>(native_command_list);
  void* const* methods = *static_cast<void* const* const*>(object);
  const auto method =
      reinterpret_cast<SetRootView>(methods[kSetGraphicsRootUnorderedAccessViewSlot]);
  method(object, root_parameter, gpu_address);
}

}  // namespace luxara::platform
