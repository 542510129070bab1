/*
 * Caches one descriptor table per pipeline layout parameter and, when asked to, mirrors descriptor
 * writes and copies into per-heap arrays that can be read back by heap offset. Attaching enrols
 * this add-on in the cross-add-on registry, whose shared block holds the layout cache and the
 * tracking flag; the mirror hangs off each device as private data. The registry registers host
 * callbacks only for the owning add-on, so the handlers here may be serving other add-ons and rely
 * on shared state, not on this module's own settings.
 */
#include "utils/descriptor_table.h"

#include <new>

#include "host/binding.h"
#include "host/guard.h"
#include "utils/cross_addon.h"
#include "utils/use_reason.h"

namespace luxara::utils::descriptor_table {
namespace {

using reshade::api::addon_event;
using reshade::api::descriptor_type;

constexpr reshade::api::guid kGuid{
    0x9C947E94, 0xC631, 0x4BAF, {0xB0, 0xE8, 0x04, 0x4D, 0x2C, 0xDF, 0x74, 0x26}};
constexpr reshade::api::guid kDeviceGuid{
    0x018FA2C9, 0x7A8B, 0x76DC, {0xBC, 0x84, 0x87, 0xC5, 0x35, 0x74, 0x22, 0x3F}};

// Built on first use. Its destructor retires this load's participant, which has an effect only
// after Withdraw has detached it.
cross_addon::Utility<DescriptorTableStore>& Registry() {
  static cross_addon::Utility<DescriptorTableStore> registry(kGuid);
  return registry;
}

// State of this module alone, unlike the store, which add-ons share.
struct Local {
  bool attached = false;
  bool track_descriptors = false;
};
Local& local() {
  static Local state;
  return state;
}

void SetEvents(bool attached) {
  Registry().WantEvent<addon_event::init_device, &OnInitDevice>(attached);
  Registry().WantEvent<addon_event::destroy_device, &OnDestroyDevice>(attached);
  Registry().WantEvent<addon_event::destroy_pipeline_layout, &OnDestroyPipelineLayout>(attached);
  // The two mirroring events are passed on even when unwanted, because SetEvent still creates
  // their entries. If this add-on is the owner and another one wants mirroring, Reconcile needs
  // those entries to have a handler to register.
  const bool mirror = attached && local().track_descriptors;
  Registry().WantEvent<addon_event::update_descriptor_tables, &OnUpdateDescriptorTables>(mirror);
  Registry().WantEvent<addon_event::copy_descriptor_tables, &OnCopyDescriptorTables>(mirror);
}

// Reads the shared flag rather than local(), since the owner has to mirror when a different add-on
// asked for it.
bool Mirroring() {
  const DescriptorTableStore* store = Registry().Data();
  return store != nullptr && store->header.track_descriptors != 0;
}

// `descriptors` is an untyped array whose element type follows from `type`, so the cast must match
// before indexing.
DescriptorRecord RecordOf(descriptor_type type, const void* descriptors, uint32_t index) {
  DescriptorRecord record{};
  record.type = type;
  switch (type) {
    // Keeps only the type and never reads `descriptors`, which lets the update handler accept a
    // null array for samplers.
    case descriptor_type::sampler:
      break;
    // Only the view is recorded; the sampler half of the pair is dropped.
    case descriptor_type::sampler_with_resource_view:
      record.handle =
          static_cast<const reshade::api::sampler_with_resource_view*>(descriptors)[index]
              .view.handle;
      break;
    case descriptor_type::constant_buffer:
    case descriptor_type::shader_storage_buffer:
      record.buffer = static_cast<const reshade::api::buffer_range*>(descriptors)[index];
      break;
    // Every remaining type is read as an array of 64-bit handles.
    default:
      record.handle = static_cast<const uint64_t*>(descriptors)[index];
      break;
  }
  return record;
}

// The heap vector and base offset behind (table, binding, array offset), grown to `count`.
SharedVector<DescriptorRecord>& Range(reshade::api::device& device, DeviceDescriptors& mirror,
                                      reshade::api::descriptor_table table, uint32_t binding,
                                      uint32_t array_offset, uint32_t count, uint32_t* base) {
  reshade::api::descriptor_heap heap{0};
  *base = 0;
  device.get_descriptor_heap_offset(table, binding, array_offset, &heap, base);
  auto& records = mirror.heaps[heap.handle];
  // Widened to size_t so that the sum cannot wrap at 32 bits. With a base of 100 and a count of 4
  // the vector grows to 104 records, making indices 100 to 103 valid. Both callers hold the
  // mirror's lock exclusively, as this may insert a heap or move its records.
  if (records.size() < static_cast<size_t>(*base) + count) {
    records.resize(static_cast<size_t>(*base) + count);
  }
  return records;
}

}  // namespace

// Takes effect at the next attach, so call it before Use(kAttach).
void SetTrackDescriptors() {
  local().track_descriptors = true;
}

void Use(uint32_t reason) {
  if (reason == utils::kAttach && !local().attached) {
    Registry().Enrol();
    DescriptorTableStore* store = Registry().Data();
    // Without a shared block `attached` stays false, so a later attach tries again and a detach
    // does nothing.
    if (store == nullptr) {
      return;
    }
    local().attached = true;
    // Merged with OR so that an add-on without tracking does not switch it off for the others. It
    // is set before the events are registered, as the handlers test it.
    store->header.track_descriptors |= static_cast<uint8_t>(local().track_descriptors);
    SetEvents(true);
  } else if (reason == utils::kDetach && local().attached) {
    SetEvents(false);
    Registry().Withdraw();
    local().attached = false;
  }
}

// Looks in the cache first, then allocates outside the map's callbacks and publishes the result,
// so two threads may both allocate for the same parameter. The table stays owned by the cache and
// is freed when its layout is destroyed; callers must not free it.
bool GetLayoutDescriptorTable(reshade::api::device* device, reshade::api::pipeline_layout layout,
                              uint32_t parameter, reshade::api::descriptor_table* out_table) {
  DescriptorTableStore* store = Registry().Data();
  if (store == nullptr || device == nullptr || layout.handle == 0 || out_table == nullptr) {
    return false;
  }
  reshade::api::descriptor_table cached{0};
  store->layouts.Find(layout.handle, [&](const LayoutTables& entry) {
    if (parameter < entry.tables.size()) {
      cached = entry.tables[parameter];
    }
  });
  if (cached.handle != 0) {
    *out_table = cached;
    return true;
  }
  reshade::api::descriptor_table allocated{0};
  if (!device->allocate_descriptor_tables(1, layout, parameter, &allocated)) {
    return false;
  }
  store->layouts.Upsert(layout.handle, [&](LayoutTables& entry, bool) {
    entry.device = device;
    // Slots below `parameter` may still be unfilled: asking first for parameter 3 gives four
    // slots, with 0 to 2 holding a zero handle that means "not allocated yet".
    if (entry.tables.size() <= parameter) {
      entry.tables.resize(parameter + 1, reshade::api::descriptor_table{0});
    }
    // Checked again because the slot may have been filled since the lookup above. The first table
    // stored wins, so every caller gets the same one.
    if (entry.tables[parameter].handle != 0) {
      cached = entry.tables[parameter];
    } else {
      entry.tables[parameter] = allocated;
    }
  });
  if (cached.handle != 0) {
    // Another thread cached one first.
    device->free_descriptor_tables(1, &allocated);
    *out_table = cached;
    return true;
  }
  *out_table = allocated;
  return true;
}

DeviceDescriptors* GetDeviceDescriptors(reshade::api::device* device) {
  return device == nullptr ? nullptr
                           : reinterpret_cast<DeviceDescriptors*>(
                                 static_cast<uintptr_t>(device->private_data(kDeviceGuid)));
}

void OnInitDevice(reshade::api::device* device) {
  // A mirror may already be there, for example from another add-on that owned the events earlier;
  // replacing it would lose its records.
  if (device == nullptr || GetDeviceDescriptors(device) != nullptr) {
    return;
  }
  // Taken from the platform heap because ownership can pass to another add-on, whose handler may
  // then be the one to destroy it.
  void* memory = platform::HeapAllocZeroed(sizeof(DeviceDescriptors));
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  device->store_private_data(kDeviceGuid,
                             reinterpret_cast<uintptr_t>(new (memory) DeviceDescriptors()));
}

void OnDestroyDevice(reshade::api::device* device) {
  if (DescriptorTableStore* store = Registry().Data()) {
    // Entries hold a raw device pointer, which must not outlive the device.
    store->layouts.EraseIf(
        [&](uint64_t, const LayoutTables& entry) { return entry.device == device; });
  }
  if (DeviceDescriptors* mirror = GetDeviceDescriptors(device)) {
    // Cleared before the memory goes, so that GetDeviceDescriptors returns null instead of a
    // dangling pointer.
    device->store_private_data(kDeviceGuid, 0);
    mirror->~DeviceDescriptors();
    platform::HeapFree(mirror);
  }
}

void OnDestroyPipelineLayout(reshade::api::device*, reshade::api::pipeline_layout layout) {
  DescriptorTableStore* store = Registry().Data();
  if (store == nullptr) {
    return;
  }
  // The tables were allocated against this layout: they go with it.
  LayoutTables removed;
  // Moved out so that the device is called after the map operation has finished.
  store->layouts.Erase(layout.handle, [&](LayoutTables& entry) { removed = std::move(entry); });
  // Drops the slots that were only padding for a higher parameter index.
  std::erase_if(removed.tables, [](reshade::api::descriptor_table t) { return t.handle == 0; });
  if (removed.device != nullptr && !removed.tables.empty()) {
    removed.device->free_descriptor_tables(static_cast<uint32_t>(removed.tables.size()),
                                           removed.tables.data());
  }
}

bool OnUpdateDescriptorTables(reshade::api::device* device, uint32_t count,
                              const reshade::api::descriptor_table_update* updates) {
  DeviceDescriptors* mirror = GetDeviceDescriptors(device);
  if (!Mirroring() || mirror == nullptr || updates == nullptr) {
    return false;
  }
  // Held for the whole batch, since Range may resize the vectors that the loop writes to.
  platform::ExclusiveLock hold(mirror->lock);
  for (uint32_t u = 0; u < count; ++u) {
    const auto& update = updates[u];
    if (update.descriptors == nullptr && update.type != descriptor_type::sampler) {
      continue;
    }
    uint32_t base = 0;
    auto& records = Range(*device, *mirror, update.table, update.binding, update.array_offset,
                          update.count, &base);
    for (uint32_t i = 0; i < update.count; ++i) {
      records[base + i] = RecordOf(update.type, update.descriptors, i);
    }
  }
  // False lets the host carry out the update itself; the mirror only observes.
  return false;
}

bool OnCopyDescriptorTables(reshade::api::device* device, uint32_t count,
                            const reshade::api::descriptor_table_copy* copies) {
  DeviceDescriptors* mirror = GetDeviceDescriptors(device);
  if (!Mirroring() || mirror == nullptr || copies == nullptr) {
    return false;
  }
  platform::ExclusiveLock hold(mirror->lock);
  for (uint32_t c = 0; c < count; ++c) {
    const auto& copy = copies[c];
    uint32_t source_base = 0;
    uint32_t dest_base = 0;
    // The source range is grown as well, so reading descriptors that were never mirrored stays
    // within bounds.
    auto& source = Range(*device, *mirror, copy.source_table, copy.source_binding,
                         copy.source_array_offset, copy.count, &source_base);
    auto& dest = Range(*device, *mirror, copy.dest_table, copy.dest_binding, copy.dest_array_offset,
                       copy.count, &dest_base);
    for (uint32_t i = 0; i < copy.count; ++i) {
      // Indexed rather than read through saved element pointers: when both tables share a heap,
      // the second Range call may have moved the records of the first.
      dest[dest_base + i] = source[source_base + i];
    }
  }
  return false;
}

}  // namespace luxara::utils::descriptor_table
