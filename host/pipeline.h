// The host's pipeline vocabulary: shader and pipeline stages, pipeline-layout parameters and their
// descriptor ranges, pipeline subobjects, descriptor-table updates and the other command
// arguments, with the host's byte layouts pinned by static_asserts.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host/resource.h"

namespace reshade::api {

// Flags: the shader stages a parameter is visible to.
enum class shader_stage : uint32_t {
  vertex = 0x1,
  hull = 0x2,
  domain = 0x4,
  geometry = 0x8,
  pixel = 0x10,
  compute = 0x20,
  amplification = 0x40,
  mesh = 0x80,
  raygen = 0x100,
  any_hit = 0x200,
  closest_hit = 0x400,
  miss = 0x800,
  intersection = 0x1000,
  callable = 0x2000,
  all = 0x7FFFFFFF,
  all_compute = 0x20,
  // The vertex to pixel bits make 0x1F, amplification and mesh add 0xC0, and the sum is 0xDF. The
  // one gap is the compute bit, 0x20.
  all_graphics = 0xDF,
  all_ray_tracing = 0x3F00,
};

// Flags: the pipeline stages a bind or a barrier concerns.
enum class pipeline_stage : uint32_t {
  input_assembler = 0x2,
  stream_output = 0x4,
  vertex_shader = 0x8,
  hull_shader = 0x10,
  domain_shader = 0x20,
  geometry_shader = 0x40,
  pixel_shader = 0x80,
  rasterizer = 0x100,
  depth_stencil = 0x200,
  output_merger = 0x400,
  compute_shader = 0x800,
  amplification_shader = 0x80000,
  mesh_shader = 0x100000,
  ray_tracing_shader = 0x200000,
  all = 0x7FFFFFFF,
  // Bits 0x2 to 0x400 added up. Unlike shader_stage::all_graphics, this mask leaves out the
  // amplification and mesh bits (0x180000), so a test against it does not match those two stages.
  all_graphics = 0x7FE,
  all_compute = 0x800,
  all_ray_tracing = 0x200000,
  // The bits 0x8 to 0x80 give 0xF8 and compute adds 0x800. The amplification, mesh and ray-tracing
  // bits are outside this mask.
  all_shader_stages = 0x8F8,
};

enum class descriptor_type : uint32_t {
  sampler = 0,
  sampler_with_resource_view = 1,
  texture_shader_resource_view = 2,
  texture_unordered_access_view = 3,
  buffer_shader_resource_view = 4,
  buffer_unordered_access_view = 5,
  constant_buffer = 6,
  shader_storage_buffer = 7,
  acceleration_structure = 10,
};

// The tag of the union in pipeline_layout_param. Read it before touching a union member: the
// members overlap, and the same four bytes are a register offset in one and a range count in
// another.
enum class pipeline_layout_param_type : uint32_t {
  descriptor_table = 0,
  push_constants = 1,
  push_descriptors = 2,
  push_descriptors_with_ranges = 3,
  descriptor_table_with_static_samplers = 4,
  push_descriptors_with_static_samplers = 5,
};

enum class pipeline_subobject_type : uint32_t {
  unknown = 0,
  vertex_shader = 1,
  hull_shader = 2,
  domain_shader = 3,
  geometry_shader = 4,
  pixel_shader = 5,
  compute_shader = 6,
  input_layout = 7,
  stream_output_state = 8,
  blend_state = 9,
  rasterizer_state = 10,
  depth_stencil_state = 11,
  primitive_topology = 12,
  depth_stencil_format = 13,
  render_target_formats = 14,
  sample_mask = 15,
  sample_count = 16,
  viewport_count = 17,
  dynamic_pipeline_states = 18,
  max_vertex_count = 19,
  amplification_shader = 20,
  mesh_shader = 21,
  raygen_shader = 22,
  any_hit_shader = 23,
  closest_hit_shader = 24,
  miss_shader = 25,
  intersection_shader = 26,
  callable_shader = 27,
  libraries = 28,
  shader_groups = 29,
  max_payload_size = 30,
  max_attribute_size = 31,
  max_recursion_depth = 32,
  flags = 33,
};

enum class indirect_command : int32_t {
  unknown = 0,
  draw = 1,
  draw_indexed = 2,
  dispatch = 3,
  dispatch_mesh = 4,
  dispatch_rays = 5,
};

// Pipeline states that can be set while recording, outside the pipeline object.
enum class dynamic_state : int32_t {
  primitive_topology = 1000,
  blend_constant = 193,
  front_stencil_reference_value = 57,
  back_stencil_reference_value = 1008,
  depth_bias = 195,
  depth_bias_clamp = 1002,
  depth_bias_slope_scaled = 175,
};

// 32-bit root constants: which registers they occupy and how many values they hold.
struct constant_range {
  uint32_t offset;  // the first value's offset, or the binding on OpenGL
  uint32_t dx_register_index;
  uint32_t dx_register_space;
  uint32_t count;
  shader_stage visibility;
};
static_assert(sizeof(constant_range) == 20 && offsetof(constant_range, count) == 12 &&
              offsetof(constant_range, visibility) == 16);

// Seven 4-byte fields without padding. The first five line up with constant_range; array_size and
// type make this the largest member of the pipeline_layout_param union, so it sets that union's
// size.
struct descriptor_range {
  uint32_t binding;
  uint32_t dx_register_index;
  uint32_t dx_register_space;
  uint32_t count;
  shader_stage visibility;
  uint32_t array_size;
  descriptor_type type;
};
static_assert(sizeof(descriptor_range) == 28 && offsetof(descriptor_range, array_size) == 20 &&
              offsetof(descriptor_range, type) == 24);

// An array of these must not be walked through a descriptor_range pointer: the stride is 40 bytes,
// not 28, so the second element would be read from the first one's padding. With data members in
// both base and derived class the type is not standard-layout and offsetof is not guaranteed to
// work on it; size and alignment pin the pointer's place instead.
struct descriptor_range_with_static_samplers : descriptor_range {
  const sampler_desc* static_samplers;
};
// 28 bytes of range, then the pointer at the next 8-byte boundary, 32.
static_assert(sizeof(descriptor_range_with_static_samplers) == 40 &&
              alignof(descriptor_range_with_static_samplers) == 8);

// Copying a parameter copies the ranges pointer, not the ranges, so the array has to outlive every
// copy that is still read.
struct pipeline_layout_param {
  pipeline_layout_param_type type;
  union {
    constant_range push_constants;
    descriptor_range push_descriptors;
    struct {
      uint32_t count;
      const descriptor_range* ranges;
    } descriptor_table;
    struct {
      uint32_t count;
      const descriptor_range_with_static_samplers* ranges;
    } descriptor_table_with_static_samplers;
  };
};
// The tag's 4 bytes are followed by 4 of padding, because the pointers align the union to 8. Its
// largest member, 28 bytes, rounds up to 32, and 8 + 32 = 40.
static_assert(sizeof(pipeline_layout_param) == 40);
static_assert(offsetof(pipeline_layout_param, push_constants) == 8 &&
              offsetof(pipeline_layout_param, descriptor_table.count) == 8 &&
              offsetof(pipeline_layout_param, descriptor_table.ranges) == 16 &&
              offsetof(pipeline_layout_param, descriptor_table_with_static_samplers.ranges) == 16);

struct shader_desc {
  const void* code;
  size_t code_size;
  const char* entry_point;
  uint32_t spec_constants;
  const uint32_t* spec_constant_ids;
  const uint32_t* spec_constant_values;
};
static_assert(sizeof(shader_desc) == 48 && offsetof(shader_desc, spec_constant_ids) == 32 &&
              offsetof(shader_desc, spec_constant_values) == 40);

// The data pointer is untyped, so the compiler cannot check it against type: code has to branch on
// type before it casts.
struct pipeline_subobject {
  pipeline_subobject_type type;
  uint32_t count;
  void* data;
};
static_assert(sizeof(pipeline_subobject) == 16 && offsetof(pipeline_subobject, data) == 8);

struct input_element {
  uint32_t location;
  const char* semantic;
  uint32_t semantic_index;
  // Qualified because a plain format would change its meaning inside the struct once the member of
  // that name is declared, which the language forbids.
  api::format format;
  uint32_t buffer_binding;
  uint32_t offset;
  uint32_t stride;
  uint32_t instance_step_rate;
};
static_assert(sizeof(input_element) == 40 && offsetof(input_element, semantic) == 8 &&
              offsetof(input_element, instance_step_rate) == 36);

// Test size for ~0 before adding offset to it: 256 + ~0 wraps to 255 in 64 bits, an end that lies
// before the start.
struct buffer_range {
  resource buffer;
  uint64_t offset;
  uint64_t size;  // ~0 for the whole buffer
};
static_assert(sizeof(buffer_range) == 24);

struct sampler_with_resource_view {
  api::sampler sampler;
  resource_view view;
};
static_assert(sizeof(sampler_with_resource_view) == 16);

struct descriptor_table_copy {
  descriptor_table source_table;
  uint32_t source_binding;
  uint32_t source_array_offset;
  descriptor_table dest_table;
  uint32_t dest_binding;
  uint32_t dest_array_offset;
  uint32_t count;
};
static_assert(sizeof(descriptor_table_copy) == 40 &&
              offsetof(descriptor_table_copy, dest_table) == 16 &&
              offsetof(descriptor_table_copy, count) == 32);

// The element size behind descriptors has to follow from type: a sampler handle takes 8 bytes, a
// sampler_with_resource_view 16, a buffer_range 24. Stepping with the wrong one reads across
// element borders.
struct descriptor_table_update {
  descriptor_table table;
  uint32_t binding;
  uint32_t array_offset;
  uint32_t count;
  descriptor_type type;
  const void* descriptors;
};
static_assert(sizeof(descriptor_table_update) == 32 &&
              offsetof(descriptor_table_update, type) == 20 &&
              offsetof(descriptor_table_update, descriptors) == 24);

struct render_pass_render_target_desc {
  resource_view view;
  uint32_t load_op;
  uint32_t store_op;
  float clear_color[4];
};
static_assert(sizeof(render_pass_render_target_desc) == 32);

struct render_pass_depth_stencil_desc {
  resource_view view;
  uint32_t depth_load_op;
  uint32_t depth_store_op;
  uint32_t stencil_load_op;
  uint32_t stencil_store_op;
  float clear_depth;
  uint8_t clear_stencil;
};
// The fields end at byte 29, after the one-byte stencil value, and 3 bytes of tail padding make
// 32.
static_assert(sizeof(render_pass_depth_stencil_desc) == 32 &&
              offsetof(render_pass_depth_stencil_desc, clear_stencil) == 28);

}  // namespace reshade::api
