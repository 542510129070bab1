#include "mods/descriptor_summary.h"

namespace luxara::mods::shader {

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

const char* DescriptorTypeName(reshade::api::descriptor_type type) {
  using reshade::api::descriptor_type;
  switch (type) {
    case descriptor_type::sampler:
      return "sampler";
    case descriptor_type::sampler_with_resource_view:
      return "sampler_with_resource_view";
    case descriptor_type::texture_shader_resource_view:
      return "texture_shader_resource_view";
    case descriptor_type::texture_unordered_access_view:
      return "texture_unordered_access_view";
    case descriptor_type::buffer_shader_resource_view:
      return "buffer_shader_resource_view";
    case descriptor_type::buffer_unordered_access_view:
      return "buffer_unordered_access_view";
    case descriptor_type::constant_buffer:
      return "constant_buffer";
    case descriptor_type::shader_storage_buffer:
      return "shader_storage_buffer";
    case descriptor_type::acceleration_structure:
      return "acceleration_structure";
  }
  return "unknown";
}

}  // namespace luxara::mods::shader
