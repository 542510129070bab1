/*
 * Creates a device's CPU-writable constant buffers and the callbacks that hand out ranges of them.
 * CreateSharedConstantsBuffer reserves and fills one slot per usable data source, and
 * CreateRootConstantsBuffer adds the injected block as a further declared resource on D3D12. Later
 * the stored buffer_source callbacks rewrite their slot or return the block's range, while
 * RefreshRootConstantsBuffer updates the block's contents. Callbacks and refresh take the same
 * lock in data.buffer_lock, and the callbacks return an empty range once its released flag is set.
 */
#include "mods/device_buffers.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "host/binding.h"
#include "mods/shader_log.h"
#include "mods/shader_state.h"
#include "utils/shared_floats.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::buffer_range;
using reshade::api::descriptor_type;
using reshade::api::resource;

constexpr std::string_view kOrigin = "mods::shader::OnInitDevice(";

using BufferSource = std::function<buffer_range(reshade::api::command_list*)>;
using DataSource = std::function<std::span<const uint32_t>()>;

resource CreateConstantBuffer(reshade::api::device* device, uint64_t size) {
  reshade::api::resource_desc desc{};
  desc.type = reshade::api::resource_type::buffer;
  desc.buffer.size = size;
  // This heap is what lets the CPU map the buffer and rewrite it after creation.
  desc.heap = reshade::api::memory_heap::cpu_to_gpu;
  desc.usage = reshade::api::resource_usage::constant_buffer;
  resource buffer{0};
  if (!device->create_resource(desc, nullptr, reshade::api::resource_usage::constant_buffer,
                               &buffer)) {
    return {0};
  }
  return buffer;
}

// Null means the mapping failed and there is nothing to unmap; otherwise the caller has to unmap
// the buffer.
void* MapForWriting(reshade::api::device* device, resource buffer, uint64_t offset, uint64_t size) {
  void* mapped = nullptr;
  if (!device->map_buffer_region(buffer, offset, size, reshade::api::map_access::write_only,
                                 &mapped)) {
    return nullptr;
  }
  return mapped;
}

// A declared constant buffer waiting for its slot, with the values its source gave.
struct PendingSlot {
  // Points into the device's declared lists, so those must not grow or shrink until the provider
  // has been stored.
  ShaderResourceBinding* resource;
  std::vector<uint32_t> values;
  uint64_t offset;
  uint64_t size;
};

using DeclaredLists = std::vector<std::vector<ShaderResourceBinding>>;

// Lays the slots end to end: sources with 3 and 70 values take 256 and 512 bytes, giving offsets 0
// and 256 and a total of 768. A source that is empty now gets no slot, and a resource that already
// has a buffer_source keeps it.
std::vector<PendingSlot> ReserveSlots(DeclaredLists& declared_lists, uint64_t& total) {
  std::vector<PendingSlot> slots;
  total = 0;
  for (std::vector<ShaderResourceBinding>& list : declared_lists) {
    for (ShaderResourceBinding& declared : list) {
      if (declared.type != descriptor_type::constant_buffer || !declared.data_source ||
          declared.buffer_source) {
        continue;
      }
      const std::span<const uint32_t> values = declared.data_source();
      if (values.empty()) {
        continue;
      }
      const uint64_t size = ConstantSlotSize(values.size());
      // The values are copied because the span merely refers to the source's storage, and the
      // buffer to copy them into does not exist until the total is known.
      slots.push_back({&declared, {values.begin(), values.end()}, total, size});
      total += size;
    }
  }
  return slots;
}

// Refreshes the slot from the source on every call, so that draws see the latest values. The
// buffer is mapped through the device that owns it.
BufferSource SharedSlotProvider(DataSource source, reshade::api::device* device, resource buffer,
                                uint64_t offset, uint64_t size,
                                std::shared_ptr<DeviceBufferLock> lock) {
  return [source = std::move(source), device, buffer, offset, size,
          lock = std::move(lock)](reshade::api::command_list*) {
    platform::ExclusiveLock hold(lock->lock);
    // Checked under the lock and before the device pointer is used, since neither the device nor
    // the buffer can be relied on after release.
    if (lock->released) {
      return kNoBufferRange;
    }
    const std::span<const uint32_t> values = source();
    // The slot keeps the size reserved at creation, so a source that outgrows it binds nothing
    // instead of overwriting the next slot. A source that began with 3 values may grow to 64 (256
    // bytes) but not to 65.
    const uint64_t bytes = values.size_bytes();
    if (values.empty() || bytes > size) {
      return kNoBufferRange;
    }
    void* mapped = MapForWriting(device, buffer, offset, bytes);
    if (mapped == nullptr) {
      return kNoBufferRange;
    }
    std::memcpy(mapped, values.data(), bytes);
    device->unmap_buffer_region(buffer);
    return buffer_range{buffer, offset, size};
  };
}

// Takes the lock shared, since it only reads the flag. The range is captured by value, so after a
// failed creation the callback keeps returning the empty range.
BufferSource RootConstantsProvider(buffer_range range, std::shared_ptr<DeviceBufferLock> lock) {
  return [range, lock = std::move(lock)](reshade::api::command_list*) {
    platform::SharedLock hold(lock->lock);
    return lock->released ? kNoBufferRange : range;
  };
}

bool DeclaresConstantBufferAt(const std::vector<ShaderResourceBinding>& list, uint32_t slot,
                              uint32_t space) {
  for (const ShaderResourceBinding& declared : list) {
    if (declared.type == descriptor_type::constant_buffer && declared.slot == slot &&
        declared.space == space) {
      return true;
    }
  }
  return false;
}

// The block's current values in a new buffer; the empty range when that fails.
buffer_range FillRootConstantsBuffer(reshade::api::device* device, const float* block,
                                     uint32_t slots) {
  const uint64_t size = ConstantSlotSize(slots);
  const resource buffer = CreateConstantBuffer(device, size);
  if (buffer.handle == 0) {
    Log(host::kLogError, kOrigin, "failed to create root-signature constants buffer)");
    return kNoBufferRange;
  }
  void* mapped = MapForWriting(device, buffer, 0, size);
  if (mapped == nullptr) {
    Log(host::kLogError, kOrigin, "failed to map root-signature constants buffer)");
    device->destroy_resource(buffer);
    return kNoBufferRange;
  }
  utils::LoadSharedFloats(block, slots, static_cast<float*>(mapped));
  device->unmap_buffer_region(buffer);
  return {buffer, 0, size};
}

}  // namespace

uint64_t ConstantSlotSize(uint64_t values) {
  // Rounds up to whole 256-byte units: 64 values are 256 bytes and stay at 256, 65 values are 260
  // bytes and become 512, and 0 values give 0.
  return (4 * values + kConstantBufferAlignment - 1) / kConstantBufferAlignment *
         kConstantBufferAlignment;
}

void CreateSharedConstantsBuffer(reshade::api::device* device, ShaderDeviceData& data) {
  uint64_t total = 0;
  std::vector<PendingSlot> slots = ReserveSlots(data.declared_resources, total);
  if (total == 0) {
    return;
  }
  const resource buffer = CreateConstantBuffer(device, total);
  if (buffer.handle == 0) {
    Log(host::kLogError, kOrigin, "failed to create shared constants buffer)");
    return;
  }
  auto* mapped = static_cast<uint8_t*>(MapForWriting(device, buffer, 0, total));
  if (mapped == nullptr) {
    Log(host::kLogError, kOrigin, "failed to map shared constants buffer)");
    device->destroy_resource(buffer);
    return;
  }
  for (PendingSlot& slot : slots) {
    std::memcpy(mapped + slot.offset, slot.values.data(), slot.values.size() * sizeof(uint32_t));
    // Installed only after creation and mapping have succeeded; on failure buffer_source stays
    // empty, which Fetch reports as a missing descriptor.
    slot.resource->buffer_source = SharedSlotProvider(slot.resource->data_source, device, buffer,
                                                      slot.offset, slot.size, data.buffer_lock);
  }
  device->unmap_buffer_region(buffer);
  data.shared_constants_buffer = buffer;
}

void CreateRootConstantsBuffer(reshade::api::device* device, ShaderDeviceData& data) {
  const Options& options = ModuleOptions();
  const float* block = State().injection_data;
  if (device->get_api() != reshade::api::device_api::d3d12 || !options.d3d12_use_constant_buffer ||
      block == nullptr || options.injection_slot_count == 0) {
    return;
  }
  data.root_constants_buffer = FillRootConstantsBuffer(device, block, options.injection_slot_count);
  // The programs still read the block at its register: declare it there for each of them, bound
  // from this buffer (or nothing, when the buffer could not be made).
  const uint32_t slot = options.expected_cbuffer_index;
  const uint32_t space = options.injection_space;
  for (std::vector<ShaderResourceBinding>& list : data.declared_resources) {
    // A shader's own constant buffer at the block's register takes precedence and stays as
    // declared.
    if (DeclaresConstantBufferAt(list, slot, space)) {
      continue;
    }
    ShaderResourceBinding declared;
    declared.type = descriptor_type::constant_buffer;
    declared.slot = slot;
    declared.space = space;
    declared.buffer_source = RootConstantsProvider(data.root_constants_buffer, data.buffer_lock);
    list.push_back(std::move(declared));
  }
}

void RefreshRootConstantsBuffer(reshade::api::device* device, ShaderDeviceData& data) {
  const float* block = State().injection_data;
  const uint32_t slots = ModuleOptions().injection_slot_count;
  const buffer_range range = data.root_constants_buffer;
  // The handle is 0 on devices other than D3D12, with constant-buffer delivery off, or after a
  // failed creation, so the call ends here for them.
  if (block == nullptr || slots == 0 || range.buffer.handle == 0) {
    return;
  }
  // Exclusive because the buffer is written: providers of this device wait until it has been
  // unmapped.
  platform::ExclusiveLock hold(data.buffer_lock->lock);
  void* mapped = MapForWriting(device, range.buffer, range.offset, range.size);
  if (mapped == nullptr) {
    return;
  }
  utils::LoadSharedFloats(block, slots, static_cast<float*>(mapped));
  device->unmap_buffer_region(range.buffer);
}

}  // namespace luxara::mods::shader
