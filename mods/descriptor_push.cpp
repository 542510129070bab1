/*
 * Fetches and binds the extra resources of a replaced shader for one command.
 * PushDeclaredDescriptors first has Gather resolve every declared resource into per-thread scratch
 * storage, then sorts the results and sends each run of adjacent bindings as one update, through
 * push_descriptors, a Vulkan descriptor table or a D3D12 root view. Because gathering finishes
 * before the first push, a missing location or a null descriptor leaves the command with none of
 * these descriptors rather than some of them.
 */
#include "mods/descriptor_push.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/binding.h"
#include "mods/command_list_tables.h"
#include "mods/shader_log.h"
#include "platform/d3d12_native.h"
#include "utils/log_text.h"
#include "utils/pipeline_names.h"
#include "utils/thread_objects.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::buffer_range;
using reshade::api::descriptor_type;
using reshade::api::shader_stage;

constexpr char kOrigin[] = "mods::shader::OnCommandAction(";

// One resolved resource: index is the layout parameter, or the set on Vulkan, and binding the
// place inside it. A constant buffer fills range and leaves handle at 0; the other types fill
// handle and leave range empty.
struct Gathered {
  uint32_t index;
  uint32_t binding;
  descriptor_type type;
  uint64_t handle;
  buffer_range range;
};

// Reused by every command of the thread: after the first commands nothing here allocates.
struct Scratch {
  // Lives for the whole push, while handles and ranges are refilled for each group. Clearing a
  // vector keeps its capacity, which is what lets later commands reuse the memory.
  std::vector<Gathered> gathered;
  std::vector<uint64_t> handles;
  std::vector<buffer_range> ranges;
};
utils::ThreadObjects<Scratch> scratches;
thread_local Scratch* this_thread_scratch = nullptr;

Scratch& ThreadScratch() {
  return scratches.For(this_thread_scratch);
}

// Asks the resource's source for its current descriptor. A missing source counts the same as one
// that returns a null handle, and for constant buffers the buffer handle alone decides, not offset
// or size.
bool Fetch(const DescriptorPushTarget& target, const ShaderResourceBinding& resource,
           Gathered& out) {
  if (resource.type == descriptor_type::constant_buffer) {
    out.range = resource.buffer_source ? resource.buffer_source(target.cmd_list) : buffer_range{};
    return out.range.buffer.handle != 0;
  }
  out.handle = resource.view_source ? resource.view_source(target.cmd_list) : 0;
  return out.handle != 0;
}

// Looks every resource up and fetches its descriptor; false (logged) at the first that fails.
bool Gather(const DescriptorPushTarget& target, const CustomShader& entry) {
  ThreadScratch().gathered.clear();
  // Reads target.declared instead of entry.resources, because buffer providers belong to one
  // device and are kept in that device's own lists.
  for (const ShaderResourceBinding& resource : target.declared) {
    const auto found = target.details.descriptor_push_locations.find(
        {static_cast<uint32_t>(resource.type), resource.slot, resource.space});
    if (found == target.details.descriptor_push_locations.end()) {
      Log(host::kLogWarning, kOrigin,
          "view binding location missing for shader " + utils::log_text::Hash(entry.hash) +
              ": type=" + utils::pipeline::DescriptorTypeName(resource.type) + ", slot=" +
              std::to_string(resource.slot) + ", space=" + std::to_string(resource.space) + ")");
      return false;
    }
    Gathered gathered{found->second.index, found->second.binding, resource.type, 0, {}};
    if (!Fetch(target, resource, gathered)) {
      Log(host::kLogWarning, kOrigin,
          "view binding returned null for shader " + utils::log_text::Hash(entry.hash) + ", slot=" +
              std::to_string(resource.slot) + ", space=" + std::to_string(resource.space) + ")");
      return false;
    }
    ThreadScratch().gathered.push_back(gathered);
  }
  return true;
}

// Compares neighbours of the sorted list. Bindings 0, 1 and 3 of one type give a run of two and a
// run of one; a repeated binding also ends the run, since it is not previous + 1.
bool Continues(const Gathered& previous, const Gathered& next) {
  return next.index == previous.index && next.type == previous.type &&
         next.binding == previous.binding + 1;
}

// The returned update points into the thread's scratch vectors, so it must be used before the next
// call, which may clear and refill them. Constant buffers need an array of ranges, other types an
// array of 64-bit handles; one array suffices because Continues keeps types from mixing within a
// group.
reshade::api::descriptor_table_update GroupUpdate(size_t first, size_t count) {
  const Gathered& head = ThreadScratch().gathered[first];
  const void* descriptors = nullptr;
  if (head.type == descriptor_type::constant_buffer) {
    ThreadScratch().ranges.clear();
    for (size_t i = first; i < first + count; ++i) {
      ThreadScratch().ranges.push_back(ThreadScratch().gathered[i].range);
    }
    descriptors = ThreadScratch().ranges.data();
  } else {
    ThreadScratch().handles.clear();
    for (size_t i = first; i < first + count; ++i) {
      ThreadScratch().handles.push_back(ThreadScratch().gathered[i].handle);
    }
    descriptors = ThreadScratch().handles.data();
  }
  return {{0}, head.binding, 0, static_cast<uint32_t>(count), head.type, descriptors};
}

// Vulkan: writes the group into a table of the set that no earlier command of the command list
// reads, and binds it. False (logged) when no table could be had.
bool PushVulkanGroup(const DescriptorPushTarget& target, const CustomShader& entry,
                     shader_stage stages, reshade::api::descriptor_table_update update,
                     uint32_t set) {
  reshade::api::device* device = target.cmd_list->get_device();
  const reshade::api::pipeline_layout layout = target.details.injection_layout;
  // update is this function's own copy, with the null table GroupUpdate gave it; the table has to
  // be filled in before the write below.
  if (!TakeCommandListTable(target.cmd_list, device, layout, set, &update.table)) {
    Log(host::kLogWarning, kOrigin,
        "descriptor table allocation failed for shader " + utils::log_text::Hash(entry.hash) +
            ": set=" + std::to_string(set) + ", pipeline: " + HandleText(target.pipeline.handle) +
            ", injection layout: " + HandleText(layout.handle) + ")");
    return false;
  }
  device->update_descriptor_tables(1, &update);
  target.cmd_list->bind_descriptor_tables(stages, layout, set, 1, &update.table);
  return true;
}

// On D3D12 a graphics command's lone buffer UAV at binding 0 is set as a root view through the
// native command list, by its GPU address.
bool IsNativeRootView(const DescriptorPushTarget& target, const Gathered& head, size_t count) {
  return target.api == reshade::api::device_api::d3d12 && !target.is_compute && count == 1 &&
         head.type == descriptor_type::buffer_unordered_access_view && head.binding == 0;
}

void SetNativeRootView(const DescriptorPushTarget& target, uint32_t index, const Gathered& head) {
  reshade::api::device* device = target.cmd_list->get_device();
  // The native call takes a GPU address, not a view handle, hence the lookup; without a device the
  // address is 0.
  const uint64_t address =
      device != nullptr ? device->get_resource_view_gpu_address({head.handle}) : 0;
  platform::SetGraphicsRootUnorderedAccessView(target.cmd_list->get_native(), index, address);
}

}  // namespace

void PushDeclaredDescriptors(const DescriptorPushTarget& target, const CustomShader& entry) {
  if (!Gather(target, entry)) {
    return;
  }
  const shader_stage stages =
      target.is_compute ? shader_stage::compute : shader_stage::all_graphics;
  // Continues looks at neighbours only, so bindings of the same parameter must stand next to each
  // other in ascending order, whatever order the shader declared them in.
  std::sort(ThreadScratch().gathered.begin(), ThreadScratch().gathered.end(),
            [](const Gathered& a, const Gathered& b) {
              return a.index != b.index ? a.index < b.index : a.binding < b.binding;
            });
  // With (index, binding) pairs (4,0), (4,1) and (5,0) of one type, first goes 0, 2, 3: one push
  // of two descriptors, then one of a single descriptor.
  for (size_t first = 0; first < ThreadScratch().gathered.size();) {
    size_t count = 1;
    while (first + count < ThreadScratch().gathered.size() &&
           Continues(ThreadScratch().gathered[first + count - 1],
                     ThreadScratch().gathered[first + count])) {
      ++count;
    }
    const Gathered& head = ThreadScratch().gathered[first];
    const uint32_t index = head.index;
    if (IsNativeRootView(target, head, count)) {
      SetNativeRootView(target, index, head);
      first += count;
      continue;
    }
    const reshade::api::descriptor_table_update update = GroupUpdate(first, count);
    if (target.api == reshade::api::device_api::vulkan) {
      // Groups bound before the failure stay bound; this one and the later ones are dropped.
      if (!PushVulkanGroup(target, entry, stages, update, index)) {
        return;
      }
    } else {
      target.cmd_list->push_descriptors(stages, target.details.injection_layout, index, update);
    }
    first += count;
  }
}

}  // namespace luxara::mods::shader
