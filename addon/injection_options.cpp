/*
 * Decides which pipeline layouts receive the constant block: IsReplacedPassLayout compares a
 * layout's parameters, in order, with a fixed list of four descriptor tables, and InjectionOptions
 * hands that test to the injection module along with the block's register and space.
 */
#include "addon/injection_options.h"

namespace luxara::starbolt {

namespace {

using reshade::api::descriptor_type;
using reshade::api::pipeline_layout_param;
using reshade::api::pipeline_layout_param_type;

struct ExpectedTable {
  descriptor_type type;
  uint32_t count;
};

constexpr ExpectedTable kReplacedPassTables[] = {
    {descriptor_type::texture_shader_resource_view, 128},
    {descriptor_type::constant_buffer, 14},
    {descriptor_type::texture_unordered_access_view, 16},
    {descriptor_type::sampler, 16},
};

// The null test comes before the first range is read. A table of two ranges is refused even when
// its first one matches.
bool IsExpectedTable(const pipeline_layout_param& param, const ExpectedTable& expected) {
  if (param.type != pipeline_layout_param_type::descriptor_table ||
      param.descriptor_table.count != 1 || param.descriptor_table.ranges == nullptr) {
    return false;
  }
  const reshade::api::descriptor_range& range = param.descriptor_table.ranges[0];
  return range.type == expected.type && range.count == expected.count &&
         range.dx_register_index == 0 && range.dx_register_space == 0;
}

}  // namespace

bool IsReplacedPassLayout(reshade::api::device* /*device*/,
                          std::span<const pipeline_layout_param> params) {
  // Comparing the sizes first lets one counter index both lists below; a layout with a fifth
  // parameter is refused even if its first four match.
  if (params.size() != std::size(kReplacedPassTables)) {
    return false;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    if (!IsExpectedTable(params[i], kReplacedPassTables[i])) {
      return false;
    }
  }
  return true;
}

mods::shader::Options InjectionOptions() {
  mods::shader::Options options;
  options.injection_space = kInjectionSpace;
  options.expected_cbuffer_index = kInjectionRegister;
  options.allow_existing_push_constants = true;
  // Every program reads all of the block: a layout with room for only part of it is left alone,
  // and its pipelines keep the game's programs.
  options.allow_partial_injection = false;
  options.layout_filter = IsReplacedPassLayout;
  return options;
}

}  // namespace luxara::starbolt
