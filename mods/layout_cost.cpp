/*
 * Measures a pipeline layout against the root budget and finds the first free place behind what it
 * already uses. ScanLayout feeds the parameters in order to one Scanner, which treats push
 * constants by API and prices descriptor parameters through the small dword helpers. The running
 * LayoutScan is the shared state: its ends and stage mask build on the parameters seen before, so
 * a Scanner serves a single layout. DescriptorInjectionCost stands apart and prices what is about
 * to be added.
 */
#include "mods/layout_cost.h"

#include <algorithm>
#include <cstdint>

namespace luxara::mods::shader {

namespace {

using reshade::api::descriptor_range;
using reshade::api::descriptor_range_with_static_samplers;
using reshade::api::descriptor_type;
using reshade::api::device_api;
using reshade::api::pipeline_layout_param;
using reshade::api::pipeline_layout_param_type;

// One past the last register of a range. An unbounded range (a count of 0xFFFFFFFF) reaches the
// end of the register file: the sum stops there instead of wrapping to a low register.
uint32_t RegisterEnd(uint32_t first, uint32_t count) {
  // The test subtracts because first + count could itself wrap. With first 5 the limit is
  // 0xFFFFFFFA: a count of 3 gives 8, a count of 0xFFFFFFFF gives kRegistersExhausted.
  return count > kRegistersExhausted - first ? kRegistersExhausted : first + count;
}

bool IsD3D9OrD3D11(device_api api) {
  return api == device_api::d3d9 || api == device_api::d3d11;
}

// Buffers and acceleration structures can sit in the root signature itself (two dwords).
bool IsRootDescriptorType(descriptor_type type) {
  return type == descriptor_type::buffer_shader_resource_view ||
         type == descriptor_type::buffer_unordered_access_view ||
         type == descriptor_type::constant_buffer ||
         type == descriptor_type::acceleration_structure;
}

// A range that can be pushed without a table: exactly one descriptor, at binding 0, of a type the
// root signature can hold directly. A sampler fails the type test and is priced as a table.
bool IsSingleRootDescriptor(const descriptor_range& range) {
  return range.count == 1 && range.binding == 0 && IsRootDescriptorType(range.type);
}

// D3D12: a root descriptor costs two dwords, a descriptor table one, an empty range nothing.
uint32_t PushDescriptorDwords(const descriptor_range& range) {
  if (range.count == 0) {
    return 0;
  }
  return IsSingleRootDescriptor(range) ? 2 : 1;
}

// The first range decides: with no ranges, or an empty first one, the table counts as free. The
// count is tested before ranges[0] is read, so the pointer is not touched when there are none.
uint32_t TableDwords(uint32_t count, const descriptor_range* ranges) {
  return count != 0 && ranges[0].count != 0 ? 1 : 0;
}

// Static samplers live in the root signature for free; only a range that holds something else
// needs a table.
bool IsPureStaticSamplerRange(const descriptor_range_with_static_samplers& range) {
  return range.type == descriptor_type::sampler && range.static_samplers != nullptr;
}

uint32_t StaticSamplerTableDwords(uint32_t count,
                                  const descriptor_range_with_static_samplers* ranges) {
  if (count == 0 || ranges[0].count == 0) {
    return 0;
  }
  // One range that needs a table is enough, since a table costs one dword however many ranges it
  // has. Two static sampler ranges give 0; the same two followed by a constant buffer range give
  // 1.
  for (uint32_t i = 0; i < count; ++i) {
    if (ranges[i].count != 0 && !IsPureStaticSamplerRange(ranges[i])) {
      return 1;
    }
  }
  return 0;
}

uint32_t PushStaticSamplerDwords(uint32_t count,
                                 const descriptor_range_with_static_samplers* ranges) {
  if (count == 0 || ranges[0].count == 0) {
    return 0;
  }
  // Must come before the table rule, which would price the same single buffer at 1 instead of 2.
  if (count == 1 && IsSingleRootDescriptor(ranges[0])) {
    return 2;
  }
  return StaticSamplerTableDwords(count, ranges);
}

bool CarriesStaticSamplers(const pipeline_layout_param& param) {
  const auto& table = param.descriptor_table_with_static_samplers;
  return table.count != 0 && table.ranges[0].static_samplers != nullptr;
}

// Root dwords of a parameter other than push constants.
uint32_t DescriptorParamDwords(device_api api, const pipeline_layout_param& param) {
  const bool d3d12 = api == device_api::d3d12;
  if (!d3d12 && !IsD3D9OrD3D11(api)) {
    return 0;
  }
  const auto& table = param.descriptor_table_with_static_samplers;
  switch (param.type) {
    case pipeline_layout_param_type::push_descriptors:
      return d3d12 ? PushDescriptorDwords(param.push_descriptors) : 2;
    case pipeline_layout_param_type::descriptor_table:
      return d3d12 ? TableDwords(param.descriptor_table.count, param.descriptor_table.ranges) : 0;
    case pipeline_layout_param_type::descriptor_table_with_static_samplers:
      return d3d12 ? StaticSamplerTableDwords(table.count, table.ranges) : 1;
    case pipeline_layout_param_type::push_descriptors_with_static_samplers:
      return d3d12 ? PushStaticSamplerDwords(table.count, table.ranges) : 2;
    default:
      return 0;
  }
}

class Scanner {
 public:
  explicit Scanner(const ScanSettings& settings) : settings_(settings) {
    scan_.stages_to_cover = settings.vulkan_push_constant_stages;
  }

  void Visit(uint32_t index, const pipeline_layout_param& param) {
    if (param.type == pipeline_layout_param_type::push_constants) {
      VisitPushConstants(index, param.push_constants);
      return;
    }
    if (UsesConstantBufferRegisters(settings_.api)) {
      NoteConstantBufferRanges(param);
      if (param.type == pipeline_layout_param_type::push_descriptors_with_static_samplers &&
          !scan_.static_sampler_position && CarriesStaticSamplers(param)) {
        // Returns before the cost is added, so this parameter does not count in root_dwords. Later
        // ones of the same kind find the position taken and are priced as usual.
        scan_.static_sampler_position = index;
        return;
      }
    }
    scan_.root_dwords += DescriptorParamDwords(settings_.api, param);
  }

  const LayoutScan& Result() const { return scan_; }

 private:
  void VisitPushConstants(uint32_t index, const reshade::api::constant_range& range) {
    ++scan_.push_constant_params;
    if (settings_.api == device_api::vulkan) {
      VisitVulkanRange(index, range);
      return;
    }
    if (!UsesConstantBufferRegisters(settings_.api)) {
      scan_.root_dwords += range.count;
      return;
    }
    const uint32_t end = RegisterEnd(range.dx_register_index, range.count);
    const bool raises_end =
        range.dx_register_space == settings_.injection_space && end > scan_.cbv_end;
    // Root constants are paid by the value on D3D12 wherever they sit; on D3D9 and D3D11 a
    // block in the injection space is a constant buffer of its own and takes no root dwords.
    if (!raises_end || settings_.api == device_api::d3d12) {
      scan_.root_dwords += range.count;
    }
    if (raises_end) {
      scan_.cbv_end = end;
    }
  }

  void VisitVulkanRange(uint32_t index, const reshade::api::constant_range& range) {
    // Updated even after the extendable range is found, because the block must start behind the
    // highest end of them all. Ranges ending at 16 and 20 give 20 in either order.
    scan_.push_constant_end = std::max(scan_.push_constant_end, range.offset + range.count);
    if (scan_.extendable_range) {
      return;
    }
    const uint32_t required = static_cast<uint32_t>(settings_.vulkan_push_constant_stages);
    const uint32_t visible = static_cast<uint32_t>(range.visibility);
    // With required stages 0x11, a range visible to 0x10 fails the test and leaves 0x01 to cover;
    // one visible to 0x31 passes and becomes the extendable range. A required mask of 0 lets the
    // first range pass.
    if ((visible & required) == required) {
      scan_.extendable_range = index;
    }
    scan_.stages_to_cover = static_cast<reshade::api::shader_stage>(
        static_cast<uint32_t>(scan_.stages_to_cover) & ~visible);
  }

  void NoteConstantBuffer(const descriptor_range& range) {
    if (range.type == descriptor_type::constant_buffer &&
        range.dx_register_space == settings_.injection_space) {
      // A buffer range at register 2 with count 3 moves cbv_end to 5, unless it is higher already.
      // Buffers in other spaces cannot collide with the block and are passed over.
      scan_.cbv_end = std::max(scan_.cbv_end, RegisterEnd(range.dx_register_index, range.count));
    }
  }

  void NoteConstantBufferRanges(const pipeline_layout_param& param) {
    switch (param.type) {
      case pipeline_layout_param_type::push_descriptors:
        NoteConstantBuffer(param.push_descriptors);
        break;
      case pipeline_layout_param_type::descriptor_table:
        for (uint32_t i = 0; i < param.descriptor_table.count; ++i) {
          NoteConstantBuffer(param.descriptor_table.ranges[i]);
        }
        break;
      case pipeline_layout_param_type::descriptor_table_with_static_samplers:
      case pipeline_layout_param_type::push_descriptors_with_static_samplers:
        for (uint32_t i = 0; i < param.descriptor_table_with_static_samplers.count; ++i) {
          NoteConstantBuffer(param.descriptor_table_with_static_samplers.ranges[i]);
        }
        break;
      default:
        break;
    }
  }

  ScanSettings settings_;
  LayoutScan scan_;
};

}  // namespace

bool UsesConstantBufferRegisters(device_api api) {
  return api == device_api::d3d9 || api == device_api::d3d11 || api == device_api::d3d12;
}

bool IsDirect3D(device_api api) {
  return UsesConstantBufferRegisters(api) || api == device_api::d3d10;
}

LayoutScan ScanLayout(const ScanSettings& settings, std::span<const pipeline_layout_param> params) {
  Scanner scanner(settings);
  // The index is the position in the game's array; layout planning uses it later to find a
  // parameter again or to insert before it.
  for (uint32_t i = 0; i < params.size(); ++i) {
    scanner.Visit(i, params[i]);
  }
  return scanner.Result();
}

uint32_t DescriptorInjectionCost(device_api api, std::span<const pipeline_layout_param> extra) {
  if (extra.empty() || api == device_api::vulkan) {
    return 0;
  }
  if (api != device_api::d3d12) {
    return 2;
  }
  const pipeline_layout_param& first = extra.front();
  switch (first.type) {
    case pipeline_layout_param_type::push_descriptors:
      return IsSingleRootDescriptor(first.push_descriptors) ? 2 : 1;
    case pipeline_layout_param_type::push_descriptors_with_ranges:
      // The count is checked first so that ranges[0] exists when it is read. One buffer at binding
      // 0 costs 2; a sampler, or two ranges, costs 1 as a table.
      return first.descriptor_table.count == 1 &&
                     IsSingleRootDescriptor(first.descriptor_table.ranges[0])
                 ? 2
                 : 1;
    default:
      return 0;
  }
}

}  // namespace luxara::mods::shader
