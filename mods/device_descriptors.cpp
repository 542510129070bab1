/*
 * Turns the resources that custom shaders declare on a device into extra descriptor ranges and the
 * pipeline layout parameters describing them. BuildVulkanDescriptorSets makes one table per set
 * with a range per binding, while BuildDescriptorRanges merges registers into a single table of
 * widened ranges. Both discard the earlier result and read data.declared_resources, so those lists
 * have to be complete first. Parameters can point into data.descriptor_tables, which must
 * therefore stay unchanged while they are in use.
 */
#include "mods/device_descriptors.h"

#include <algorithm>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "host/binding.h"
#include "mods/shader_log.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::descriptor_range;
using reshade::api::descriptor_type;
using reshade::api::pipeline_layout_param;
using reshade::api::pipeline_layout_param_type;
using reshade::api::shader_stage;

descriptor_range SingleDescriptor(uint32_t binding, uint32_t dx_register, uint32_t space,
                                  descriptor_type type) {
  return {binding, dx_register, space, 1, shader_stage::all, 1, type};
}

pipeline_layout_param DescriptorTableParam(const std::vector<descriptor_range>& ranges) {
  pipeline_layout_param param{};
  param.type = pipeline_layout_param_type::descriptor_table;
  param.descriptor_table.count = static_cast<uint32_t>(ranges.size());
  // A set without bindings is described by a count of 0 and a null pointer.
  param.descriptor_table.ranges = ranges.empty() ? nullptr : ranges.data();
  return param;
}

void ClearDescriptors(ShaderDeviceData& data) {
  data.descriptor_tables.clear();
  data.descriptor_params.clear();
}

// (set, binding) -> type, in ascending order; false on a binding declared with two types.
bool GatherVulkanBindings(const ShaderDeviceData& data,
                          std::map<std::pair<uint32_t, uint32_t>, descriptor_type>& bindings) {
  for (const std::vector<ShaderResourceBinding>& list : data.declared_resources) {
    for (const ShaderResourceBinding& declared : list) {
      // Shaders may share a set and binding as long as the type agrees: emplace then keeps the
      // first entry and the duplicate adds nothing.
      const auto [entry, added] =
          bindings.emplace(std::pair(declared.space, declared.slot), declared.type);
      if (!added && entry->second != declared.type) {
        Log(host::kLogError, "mods::shader::OnInitDevice(",
            "Conflicting Vulkan descriptor types at set " + std::to_string(declared.space) +
                ", binding " + std::to_string(declared.slot) + ")");
        return false;
      }
    }
  }
  return true;
}

// Widens `range` so that it also covers `dx_register`.
void Cover(descriptor_range& range, uint32_t dx_register) {
  // Both ends are inclusive, hence the - 1 and + 1. A range at register 2 with count 1, widened to
  // cover 5, becomes index 2 with count 4, so registers 3 and 4 are included even if no shader
  // declares them.
  const uint32_t low = std::min(range.dx_register_index, dx_register);
  const uint32_t high = std::max(range.dx_register_index + range.count - 1, dx_register);
  range.dx_register_index = low;
  range.count = high - low + 1;
}

}  // namespace

bool BuildVulkanDescriptorSets(ShaderDeviceData& data) {
  // Cleared before the check, so a type conflict leaves the record without tables or parameters
  // rather than with outdated ones.
  ClearDescriptors(data);
  std::map<std::pair<uint32_t, uint32_t>, descriptor_type> bindings;
  if (!GatherVulkanBindings(data, bindings)) {
    return false;
  }
  if (bindings.empty()) {
    return true;
  }
  // The map is ordered, so its last key holds the highest set. Sets 0 and 2 give three tables with
  // the middle one empty, because a table's position is its set number.
  data.descriptor_tables.resize(bindings.rbegin()->first.first + 1);
  for (const auto& [key, type] : bindings) {
    const auto [set, binding] = key;
    data.descriptor_tables[set].push_back(SingleDescriptor(binding, binding, set, type));
  }
  // The tables are complete: the parameters may point into them now.
  for (const std::vector<descriptor_range>& set : data.descriptor_tables) {
    data.descriptor_params.push_back(DescriptorTableParam(set));
  }
  return true;
}

void BuildDescriptorRanges(ShaderDeviceData& data) {
  ClearDescriptors(data);
  std::map<std::pair<descriptor_type, uint32_t>, descriptor_range> by_type_and_space;
  for (const std::vector<ShaderResourceBinding>& list : data.declared_resources) {
    for (const ShaderResourceBinding& declared : list) {
      // A range carries a single type and a single space, so registers can be merged only when
      // both agree.
      const auto key = std::pair(declared.type, declared.space);
      const auto [entry, added] = by_type_and_space.emplace(
          key, SingleDescriptor(0, declared.slot, declared.space, declared.type));
      if (!added) {
        Cover(entry->second, declared.slot);
      }
    }
  }
  if (by_type_and_space.empty()) {
    return;
  }
  std::vector<descriptor_range> ranges;
  for (const auto& [key, range] : by_type_and_space) {
    ranges.push_back(range);
  }
  std::sort(ranges.begin(), ranges.end(), [](const descriptor_range& a, const descriptor_range& b) {
    return std::tuple(a.type, a.dx_register_space, a.dx_register_index) <
           std::tuple(b.type, b.dx_register_space, b.dx_register_index);
  });
  // Numbers the descriptors consecutively across the ranges: counts of 4 and 1 give bindings 0 and
  // 4, so the ranges never overlap inside the table.
  uint32_t binding = 0;
  for (descriptor_range& range : ranges) {
    range.binding = binding;
    binding += range.count;
  }
  data.descriptor_tables.push_back(std::move(ranges));
  // A lone range is copied into the parameter, but several are referenced by pointer, so the
  // address has to come from the stored table and not from the local vector that was moved away.
  const std::vector<descriptor_range>& table = data.descriptor_tables.front();
  pipeline_layout_param param{};
  if (table.size() == 1) {
    param.type = pipeline_layout_param_type::push_descriptors;
    param.push_descriptors = table.front();
  } else {
    param.type = pipeline_layout_param_type::push_descriptors_with_ranges;
    param.descriptor_table.count = static_cast<uint32_t>(table.size());
    param.descriptor_table.ranges = table.data();
  }
  data.descriptor_params.push_back(param);
}

DescriptorSummary SummarizeExtraDescriptors(const ShaderDeviceData& data) {
  DescriptorSummary summary;
  if (data.descriptor_tables.empty()) {
    return summary;
  }
  const auto& table = data.descriptor_tables.front();
  if (!table.empty()) {
    summary.type = table.front().type;
    summary.dx_register_index = table.front().dx_register_index;
    summary.dx_register_space = table.front().dx_register_space;
  }
  for (const reshade::api::descriptor_range& range : table) {
    summary.count += range.count;
  }
  return summary;
}

}  // namespace luxara::mods::shader
