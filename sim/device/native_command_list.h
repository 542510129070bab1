// The stand-in for the ID3D12GraphicsCommandList behind a simulated command list, which
// command_list::get_native hands out. The add-on makes one native call through it: setting a
// graphics root unordered-access view by GPU address, when it pushes a single buffer UAV to a
// graphics command. The stand-in records that call; every other slot of the interface logs
// "not simulated" once. Callers reach it as COM objects are reached: the first member of the
// object is the table of its methods, in the interface's order.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace luxara::sim {

// Slot of SetGraphicsRootUnorderedAccessView in ID3D12GraphicsCommandList's method table: after
// IUnknown's 3, ID3D12Object's 4, ID3D12DeviceChild's 1, ID3D12CommandList's 1 and the 33
// methods of the command list that precede it.
inline constexpr size_t kSetGraphicsRootUnorderedAccessViewSlot = 42;
inline constexpr size_t kNativeCommandListSlots = 60;

struct NativeRootUavCall {
  uint32_t root_parameter = 0;
  uint64_t gpu_address = 0;
};

class NativeCommandList {
 public:
  NativeCommandList();
  NativeCommandList(const NativeCommandList&) = delete;
  NativeCommandList& operator=(const NativeCommandList&) = delete;

  std::vector<NativeRootUavCall> RootUavCalls() const;

  // The native handle: the address of the method-table pointer.
  uint64_t Handle() const { return reinterpret_cast<uint64_t>(this); }

  static void SetGraphicsRootUnorderedAccessView(NativeCommandList* self, uint32_t root_parameter,
                                                 uint64_t gpu_address);

 private:
  const void* const* methods_;  // first, where COM callers look for it
  mutable std::mutex mutex_;
  std::vector<NativeRootUavCall> calls_;
};

}  // namespace luxara::sim
