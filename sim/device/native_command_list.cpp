/*
 * Builds an object that callers can use through a COM-style method table. MakeMethods fills each
 * slot with a fallback that reports the call, then puts real functions in four of them, and the
 * constructor points the object at that one shared table. Calls to set a root UAV arrive with the
 * object as explicit first argument and are appended under its mutex, for RootUavCalls to copy
 * out.
 */
#include "sim/device/native_command_list.h"

#include <array>
#include <cstddef>

#include "sim/device/unsimulated.h"

namespace luxara::sim {
namespace {

constexpr uint32_t kNoInterface = 0x80004002;  // E_NOINTERFACE

uint32_t QueryInterface(NativeCommandList*, const void*, void** out) {
  if (out != nullptr) {
    *out = nullptr;
  }
  return kNoInterface;
}

// The object lives as long as its simulated command list; reference counts do not govern it.
uint32_t AddRef(NativeCommandList*) {
  return 1;
}
uint32_t Release(NativeCommandList*) {
  return 1;
}

uint64_t OtherMethod() {
  ReportUnsimulated(
      "ID3D12GraphicsCommandList (any method but SetGraphicsRootUnorderedAccessView)");
  return 0;
}

std::array<const void*, kNativeCommandListSlots> MakeMethods() {
  std::array<const void*, kNativeCommandListSlots> methods{};
  // The fill must come first: it leaves no slot null, and the assignments below then replace four
  // entries.
  methods.fill(reinterpret_cast<const void*>(&OtherMethod));
  methods[0] = reinterpret_cast<const void*>(&QueryInterface);
  methods[1] = reinterpret_cast<const void*>(&AddRef);
  methods[2] = reinterpret_cast<const void*>(&Release);
  methods[kSetGraphicsRootUnorderedAccessViewSlot] =
      reinterpret_cast<const void*>(&NativeCommandList::SetGraphicsRootUnorderedAccessView);
  return methods;
}

const std::array<const void*, kNativeCommandListSlots> kMethods = MakeMethods();

}  // namespace

NativeCommandList::NativeCommandList() : methods_(kMethods.data()) {
  // Handle() gives out the object's own address, so a virtual function or a member placed before
  // methods_ would make callers read the wrong table.
  static_assert(std::is_standard_layout_v<NativeCommandList>);
  static_assert(offsetof(NativeCommandList, methods_) == 0);
}

void NativeCommandList::SetGraphicsRootUnorderedAccessView(NativeCommandList* self,
                                                           uint32_t root_parameter,
                                                           uint64_t gpu_address) {
  const std::lock_guard lock(self->mutex_);
  self->calls_.push_back({root_parameter, gpu_address});
}

std::vector<NativeRootUavCall> NativeCommandList::RootUavCalls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace luxara::sim
