/*
 * Turns host enum values into fixed texts. Descriptor types and pipeline stages are searched for
 * in value and text pairs, since their values have gaps or are bit masks, while a subobject type's
 * number indexes an array directly. Each function returns a string literal, so the caller never
 * gets null and must not free the result.
 */
#include "utils/pipeline_names.h"
#include "utils/stage_bits.h"

#include <cstdint>
#include <iterator>

namespace luxara::utils::pipeline {
namespace {

struct Name {
  uint32_t value;
  const char* text;
};

// Compares whole values, not bits: a mask of just the vertex and pixel stages has no entry of its
// own and gives "unknown".
template <size_t N>
const char* Lookup(const Name (&names)[N], uint32_t value) {
  for (const Name& name : names) {
    if (name.value == value) {
      return name.text;
    }
  }
  return "unknown";
}

// The values are not contiguous: 8 and 9 have no entry and fall through to "unknown".
constexpr Name kDescriptorTypes[] = {
    {0, "sampler"},
    {1, "sampler_with_resource_view"},
    {2, "texture_shader_resource_view"},
    {3, "texture_unordered_access_view"},
    {4, "buffer_shader_resource_view"},
    {5, "buffer_unordered_access_view"},
    {6, "constant_buffer"},
    {7, "shader_storage_buffer"},
    {10, "acceleration_structure"},
};

constexpr Name kPipelineStages[] = {
    {stage_bits::kInputAssembler, "input_assembler"},
    {stage_bits::kStreamOutput, "stream_output"},
    {stage_bits::kVertex, "vertex_shader"},
    {stage_bits::kHull, "hull_shader"},
    {stage_bits::kDomain, "domain_shader"},
    {stage_bits::kGeometry, "geometry_shader"},
    {stage_bits::kPixel, "pixel_shader"},
    {stage_bits::kRasterizer, "rasterizer"},
    {stage_bits::kDepthStencil, "depth_stencil"},
    {stage_bits::kOutputMerger, "output_merger"},
    {stage_bits::Of(reshade::api::pipeline_stage::all_graphics), "all_graphics"},
    {stage_bits::kCompute, "compute_shader"},
    {stage_bits::Of(reshade::api::pipeline_stage::all_shader_stages), "all_shader_stages"},
    {stage_bits::kAmplification, "amplification_shader"},
    {stage_bits::kMesh, "mesh_shader"},
    {stage_bits::Of(reshade::api::pipeline_stage::all_ray_tracing), "all_ray_tracing"},
    {stage_bits::kAll, "all"},
};

// The position is the enum value, so an entry put in or taken out in the middle would shift every
// name after it. Index 0 is null because no name belongs to that value.
constexpr const char* kSubobjectTypes[] = {
    nullptr,
    "vertex_shader",
    "hull_shader",
    "domain_shader",
    "geometry_shader",
    "pixel_shader",
    "compute_shader",
    "input_layout",
    "stream_output_state",
    "blend_state",
    "rasterizer_state",
    "depth_stencil_state",
    "primitive_topology",
    "depth_stencil_format",
    "render_target_formats",
    "sample_mask",
    "sample_count",
    "viewport_count",
    "dynamic_pipeline_states",
    "max_vertex_count",
    "amplification_shader",
    "mesh_shader",
    "raygen_shader",
    "any_hit_shader",
    "closest_hit_shader",
    "miss_shader",
    "intersection_shader",
    "callable_shader",
    "libraries",
    "shader_groups",
    "max_payload_size",
    "max_attribute_size",
    "max_recursion_depth",
    "flags",
};

}  // namespace

const char* DescriptorTypeName(reshade::api::descriptor_type type) {
  return Lookup(kDescriptorTypes, static_cast<uint32_t>(type));
}

const char* PipelineStageName(reshade::api::pipeline_stage stage) {
  return Lookup(kPipelineStages, static_cast<uint32_t>(stage));
}

const char* SubobjectTypeName(reshade::api::pipeline_subobject_type type) {
  const auto value = static_cast<uint32_t>(type);
  // The range test must come first, as it guards the array read. The table has 34 entries, so 33
  // ("flags") is the last value with a name and 34 gives "unknown".
  if (value >= std::size(kSubobjectTypes) || kSubobjectTypes[value] == nullptr) {
    return "unknown";
  }
  return kSubobjectTypes[value];
}

}  // namespace luxara::utils::pipeline
