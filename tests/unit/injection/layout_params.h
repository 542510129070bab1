// Pipeline-layout parameters written the short way, compared field by field and printed, for
// tables of layouts.
#pragma once

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "host/api.h"

namespace luxara::testing {

namespace api = reshade::api;

// The braces fill the struct by position, and its order differs from the argument order here:
// binding comes first and type last. Range(sampler, 9, 1, 0, 9) therefore means register 9, count
// 1, space 0, binding 9, visible to all stages with an array size of 1.
inline api::descriptor_range Range(api::descriptor_type type, uint32_t dx_register, uint32_t count,
                                   uint32_t space = 0, uint32_t binding = 0) {
  return {binding, dx_register, space, count, api::shader_stage::all, 1, type};
}

// Stores only a pointer and a count, so the ranges must outlive the parameter and any copy of it.
inline api::pipeline_layout_param Table(std::span<const api::descriptor_range> ranges) {
  api::pipeline_layout_param param{};
  param.type = api::pipeline_layout_param_type::descriptor_table;
  param.descriptor_table.count = static_cast<uint32_t>(ranges.size());
  param.descriptor_table.ranges = ranges.data();
  return param;
}

// The struct takes the offset first, the arguments take it fourth: Constants(13, 21, 50, 8) is 21
// values at b13 in space 50, starting at offset 8.
inline api::pipeline_layout_param Constants(uint32_t dx_register, uint32_t count,
                                            uint32_t space = 0, uint32_t offset = 0,
                                            api::shader_stage visibility = api::shader_stage::all) {
  api::pipeline_layout_param param{};
  param.type = api::pipeline_layout_param_type::push_constants;
  param.push_constants = {offset, dx_register, space, count, visibility};
  return param;
}

// Unlike Table, this copies the range into the parameter, so the argument may be a temporary.
inline api::pipeline_layout_param PushDescriptor(const api::descriptor_range& range) {
  api::pipeline_layout_param param{};
  param.type = api::pipeline_layout_param_type::push_descriptors;
  param.push_descriptors = range;
  return param;
}

// The caller picks the type, as the planning tests do for push descriptors with static samplers.
// Like Table, it keeps a pointer to the caller's ranges.
inline api::pipeline_layout_param WithStaticSamplers(
    api::pipeline_layout_param_type type,
    std::span<const api::descriptor_range_with_static_samplers> ranges) {
  api::pipeline_layout_param param{};
  param.type = type;
  param.descriptor_table_with_static_samplers.count = static_cast<uint32_t>(ranges.size());
  param.descriptor_table_with_static_samplers.ranges = ranges.data();
  return param;
}

inline bool SameRange(const api::descriptor_range& a, const api::descriptor_range& b) {
  return a.binding == b.binding && a.dx_register_index == b.dx_register_index &&
         a.dx_register_space == b.dx_register_space && a.count == b.count &&
         a.visibility == b.visibility && a.array_size == b.array_size && a.type == b.type;
}

// Equal in type and in the union member that type uses; tables compare their range pointers.
inline bool SameParam(const api::pipeline_layout_param& a, const api::pipeline_layout_param& b) {
  // The type says which union member is in use, so it has to match before any member is read.
  if (a.type != b.type) {
    return false;
  }
  switch (a.type) {
    case api::pipeline_layout_param_type::push_constants: {
      const auto& x = a.push_constants;
      const auto& y = b.push_constants;
      return x.offset == y.offset && x.dx_register_index == y.dx_register_index &&
             x.dx_register_space == y.dx_register_space && x.count == y.count &&
             x.visibility == y.visibility;
    }
    case api::pipeline_layout_param_type::push_descriptors:
      return SameRange(a.push_descriptors, b.push_descriptors);
    // Static-sampler parameters land here too and are read through descriptor_table. Because the
    // pointers are compared, equal ranges stored in two places count as different.
    default:
      return a.descriptor_table.count == b.descriptor_table.count &&
             a.descriptor_table.ranges == b.descriptor_table.ranges;
  }
}

inline std::string Describe(const api::pipeline_layout_param& param) {
  std::ostringstream out;
  out << "type " << static_cast<uint32_t>(param.type);
  if (param.type == api::pipeline_layout_param_type::push_constants) {
    const auto& c = param.push_constants;
    // std::hex stays in force on the stream, so the visibility is written last and the numbers
    // before it come out in decimal.
    out << " {offset " << c.offset << ", b" << c.dx_register_index << ", space "
        << c.dx_register_space << ", count " << c.count << ", visibility 0x" << std::hex
        << static_cast<uint32_t>(c.visibility) << "}";
  } else {
    out << " {count " << param.descriptor_table.count << "}";
  }
  return out.str();
}

}  // namespace luxara::testing
