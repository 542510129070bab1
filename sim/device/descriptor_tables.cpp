// The device's descriptor tables: slots of one shader-visible heap, allocated per table
// parameter of a layout, written by update_descriptor_tables and copy_descriptor_tables.
#include "sim/device/device.h"
#include "sim/device/device_log.h"

namespace luxara::sim {
namespace {

// The descriptor at `index` of an update's array, as the update's type lays them out.
Descriptor DescriptorAt(api::descriptor_type type, const void* descriptors, uint32_t index) {
  // The type fixes the size of the array's elements, so the cast must match it before indexing:
  // index 2 of a sampler_with_resource_view array skips two sampler-and-view pairs, not two views.
  switch (type) {
    case api::descriptor_type::sampler:
      return static_cast<const api::sampler*>(descriptors)[index];
    case api::descriptor_type::sampler_with_resource_view:
      return static_cast<const api::sampler_with_resource_view*>(descriptors)[index];
    case api::descriptor_type::texture_shader_resource_view:
    case api::descriptor_type::texture_unordered_access_view:
    case api::descriptor_type::buffer_shader_resource_view:
    case api::descriptor_type::buffer_unordered_access_view:
      return static_cast<const api::resource_view*>(descriptors)[index];
    // These two are described by a buffer with an offset and size rather than by a view, so they
    // land in a different alternative of Descriptor, which Resolve handles separately.
    case api::descriptor_type::constant_buffer:
    case api::descriptor_type::shader_storage_buffer:
      return static_cast<const api::buffer_range*>(descriptors)[index];
    // An unlisted type yields an empty slot instead of an error. WriteSlots still reports success,
    // and Resolve later finds no object for the slot.
    default:
      return std::monostate{};
  }
}

}  // namespace

bool Device::allocate_descriptor_tables(uint32_t count, api::pipeline_layout layout, uint32_t param,
                                        api::descriptor_table* tables) {
  // Size 0 covers both an unknown layout and a parameter that is no table, so one check below
  // refuses both.
  const LayoutRecord* record = FindLayout(layout);
  const uint32_t size = record != nullptr ? record->layout.TableSize(param) : 0;
  // The handles are zeroed before anything can fail, so a refused call leaves the caller with null
  // tables.
  for (uint32_t i = 0; i < count; ++i) {
    tables[i] = {0};
  }
  if (size == 0) {
    DeviceLog(1, "device::allocate_descriptor_tables: parameter " + std::to_string(param) +
                     " of the layout is no descriptor table");
    return false;
  }
  const std::lock_guard lock(mutex_);
  // Tables take consecutive heap ranges. With next_heap_offset_ at 10 and a size of 4, two tables
  // start at 10 and 14, and the next allocation starts at 18.
  for (uint32_t i = 0; i < count; ++i) {
    tables[i].handle = NextHandle();
    tables_.emplace(tables[i].handle,
                    TableRecord{layout, param, next_heap_offset_, std::vector<Descriptor>(size)});
    next_heap_offset_ += size;
  }
  return true;
}

// Unknown handles are ignored. next_heap_offset_ stays where it is, so freeing a table does not
// hand its heap range to the next allocation.
void Device::free_descriptor_tables(uint32_t count, const api::descriptor_table* tables) {
  const std::lock_guard lock(mutex_);
  for (uint32_t i = 0; i < count; ++i) {
    tables_.erase(tables[i].handle);
  }
}

// The offset counts from the heap's start: binding 2, array offset 1 of a table that starts at 14
// gives 17. An unknown table gives a null heap and offset 0.
void Device::get_descriptor_heap_offset(api::descriptor_table table, uint32_t binding,
                                        uint32_t array_offset, api::descriptor_heap* heap,
                                        uint32_t* offset) const {
  const std::lock_guard lock(mutex_);
  const auto found = tables_.find(table.handle);
  *heap = {found != tables_.end() ? heap_handle_ : 0};
  *offset = found != tables_.end() ? found->second.heap_offset + binding + array_offset : 0;
}

// Takes no lock itself: update_descriptor_tables holds mutex_ around the call. The range is
// checked before the first write, so a refused update changes no slot.
bool Device::WriteSlots(api::descriptor_table table, uint32_t offset, uint32_t count,
                        api::descriptor_type type, const void* descriptors) {
  const auto found = tables_.find(table.handle);
  // The subtraction is reached only when offset is within the table, so it cannot wrap. With 8
  // slots and offset 6, a count of 2 fits and 3 is refused.
  if (found == tables_.end() || offset > found->second.slots.size() ||
      count > found->second.slots.size() - offset) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    found->second.slots[offset + i] = DescriptorAt(type, descriptors, i);
  }
  return true;
}

void Device::update_descriptor_tables(uint32_t count, const api::descriptor_table_update* updates) {
  const std::lock_guard lock(mutex_);
  for (uint32_t i = 0; i < count; ++i) {
    const api::descriptor_table_update& update = updates[i];
    // A refused update is logged and the loop goes on, so the updates after it still take effect.
    if (!WriteSlots(update.table, update.binding + update.array_offset, update.count, update.type,
                    update.descriptors)) {
      DeviceLog(1, "device::update_descriptor_tables: update " + std::to_string(i) +
                       " lies outside its table");
    }
  }
}

void Device::copy_descriptor_tables(uint32_t count, const api::descriptor_table_copy* copies) {
  const std::lock_guard lock(mutex_);
  for (uint32_t i = 0; i < count; ++i) {
    const api::descriptor_table_copy& copy = copies[i];
    const auto source = tables_.find(copy.source_table.handle);
    const auto dest = tables_.find(copy.dest_table.handle);
    const uint32_t from = copy.source_binding + copy.source_array_offset;
    const uint32_t to = copy.dest_binding + copy.dest_array_offset;
    // The missing tables are tested first because the size checks dereference both iterators. The
    // sums are widened to 64 bits so that a large count cannot wrap them below the slot count.
    if (source == tables_.end() || dest == tables_.end() ||
        from + uint64_t{copy.count} > source->second.slots.size() ||
        to + uint64_t{copy.count} > dest->second.slots.size()) {
      DeviceLog(1, "device::copy_descriptor_tables: copy " + std::to_string(i) +
                       " lies outside its tables");
      continue;
    }
    // Goes through a temporary because both ends may lie in the same table and overlap: copying
    // slots 0 to 2 onto 1 to 3 directly, front to back, would spread slot 0 over all of them.
    const std::vector<Descriptor> moved(source->second.slots.begin() + from,
                                        source->second.slots.begin() + from + copy.count);
    std::copy(moved.begin(), moved.end(), dest->second.slots.begin() + to);
  }
}

// Returns a copy, so the result stays valid after the lock is released and the table is rewritten
// or freed. An unknown table or an offset past its end reads as an empty slot.
Descriptor Device::TableSlot(api::descriptor_table table, uint32_t offset) const {
  const std::lock_guard lock(mutex_);
  const auto found = tables_.find(table.handle);
  if (found == tables_.end() || offset >= found->second.slots.size()) {
    return std::monostate{};
  }
  return found->second.slots[offset];
}

// Expects mutex_ to be held, as Resolve does. It returns whichever object the resource has, so
// ResolveView can use it for textures too.
std::optional<GpuObject> Device::ResolveBuffer(api::resource buffer) const {
  const auto found = resources_.find(buffer.handle);
  if (found == resources_.end()) {
    return std::nullopt;
  }
  return std::visit([](auto object) { return GpuObject{object}; }, found->second.object);
}

// A view holds only its resource's handle, so the lookup is made afresh each time: once the
// resource is destroyed, the view resolves to nothing.
std::optional<GpuObject> Device::ResolveView(api::resource_view view) const {
  const auto found = views_.find(view.handle);
  return found != views_.end() ? ResolveBuffer(found->second.resource) : std::nullopt;
}

std::optional<GpuObject> Device::Resolve(const Descriptor& descriptor) const {
  const std::lock_guard lock(mutex_);
  if (const auto* view = std::get_if<api::resource_view>(&descriptor)) {
    return ResolveView(*view);
  }
  if (const auto* range = std::get_if<api::buffer_range>(&descriptor)) {
    // The result names a whole buffer and has no room for an offset, so a range that starts
    // further in is refused rather than bound at the wrong place.
    return range->offset == 0 ? ResolveBuffer(range->buffer) : std::nullopt;
  }
  if (const auto* sampler = std::get_if<api::sampler>(&descriptor)) {
    const auto found = samplers_.find(sampler->handle);
    return found != samplers_.end() ? std::optional<GpuObject>(found->second) : std::nullopt;
  }
  // Reached by empty slots and by combined sampler-and-view descriptors, neither of which resolves
  // to a single object.
  return std::nullopt;
}

}  // namespace luxara::sim
