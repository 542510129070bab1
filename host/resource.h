// The host's resource vocabulary: object handles, rectangles and boxes, resource and view
// descriptions and their enums, with the host's byte layouts. The host passes these by pointer or
// by value across the DLL boundary, so every size and offset is pinned by a static_assert.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace reshade::api {

// Every host object handle is one 64-bit value wrapped in a struct of its own, so that handles of
// different kinds do not convert into each other.
#define LUXARA_HOST_HANDLES(X) \
  X(resource)                  \
  X(resource_view)             \
  X(sampler)                   \
  X(pipeline)                  \
  X(pipeline_layout)           \
  X(descriptor_table)          \
  X(descriptor_heap)           \
  X(query_heap)                \
  X(fence)

#define LUXARA_DECLARE_HANDLE(name)                                                   \
  struct name {                                                                       \
    uint64_t handle;                                                                  \
    friend constexpr bool operator==(name a, name b) { return a.handle == b.handle; } \
  };                                                                                  \
  static_assert(sizeof(name) == 8);
LUXARA_HOST_HANDLES(LUXARA_DECLARE_HANDLE)
#undef LUXARA_DECLARE_HANDLE

// Texel and view formats, numbered as DXGI numbers them; 0 is unknown.
enum class format : uint32_t { unknown = 0 };

enum class memory_heap : uint32_t {
  unknown = 0,
  gpu_only = 1,
  cpu_to_gpu = 2,
  gpu_to_cpu = 3,
  cpu_only = 4,
  custom = 5,
};

enum class resource_type : uint32_t {
  unknown = 0,
  buffer = 1,
  texture_1d = 2,
  texture_2d = 3,
  texture_3d = 4,
  surface = 5,
};

// Flags: how a resource is used, and the state a barrier moves it between.
enum class resource_usage : uint32_t {
  undefined = 0,
  vertex_buffer = 0x1,
  index_buffer = 0x2,
  render_target = 0x4,
  unordered_access = 0x8,
  depth_stencil_write = 0x10,
  depth_stencil_read = 0x20,
  shader_resource_non_pixel = 0x40,
  shader_resource_pixel = 0x80,
  shader_resource = 0xC0,
  stream_output = 0x100,
  indirect_argument = 0x200,
  copy_dest = 0x400,
  copy_source = 0x800,
  resolve_dest = 0x1000,
  resolve_source = 0x2000,
  constant_buffer = 0x8000,
  acceleration_structure = 0x400000,
  general = 0x80000000,
  present = 0x80000804,
};

enum class resource_flags : uint32_t {
  none = 0,
  generate_mipmaps = 0x1,
  shared = 0x2,
  cube_compatible = 0x4,
  dynamic = 0x8,
  immutable = 0x10,
  shared_nt_handle = 0x800,
  sparse_binding = 0x40000,
};

enum class map_access : int32_t {
  read_only = 1,
  write_only = 2,
  read_write = 3,
  write_discard = 4,
};

enum class resource_view_type : uint32_t {
  unknown = 0,
  buffer = 1,
  texture_1d = 2,
  texture_1d_array = 3,
  texture_2d = 4,
  texture_2d_array = 5,
  texture_2d_multisample = 6,
  texture_2d_multisample_array = 7,
  texture_3d = 8,
  texture_cube = 9,
  texture_cube_array = 10,
  acceleration_structure = 11,
};

// Which kinds of filtering a copy between textures of different sizes uses.
enum class filter_mode : uint32_t {};

// A rectangle in pixels, as present and copy events pass it.
struct rect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};
static_assert(sizeof(rect) == 16);

struct viewport {
  float x;
  float y;
  float width;
  float height;
  float min_depth;
  float max_depth;
};
static_assert(sizeof(viewport) == 24);

struct subresource_box {
  uint32_t left;
  uint32_t top;
  uint32_t front;
  uint32_t right;
  uint32_t bottom;
  uint32_t back;
};
static_assert(sizeof(subresource_box) == 24);

struct subresource_data {
  void* data;
  uint32_t row_pitch;
  uint32_t slice_pitch;
};
static_assert(sizeof(subresource_data) == 16 && offsetof(subresource_data, row_pitch) == 8);

struct resource_desc {
  resource_type type;
  union {
    struct {
      uint64_t size;
      uint32_t stride;
    } buffer;
    struct {
      uint32_t width;
      uint32_t height;
      uint16_t depth_or_layers;
      uint16_t levels;
      api::format format;
      uint16_t samples;
    } texture;
  };
  memory_heap heap;
  resource_usage usage;
  resource_flags flags;
};
static_assert(sizeof(resource_desc) == 48);
static_assert(offsetof(resource_desc, buffer.size) == 8 &&
              offsetof(resource_desc, buffer.stride) == 16);
static_assert(offsetof(resource_desc, texture.width) == 8 &&
              offsetof(resource_desc, texture.height) == 12 &&
              offsetof(resource_desc, texture.depth_or_layers) == 16 &&
              offsetof(resource_desc, texture.levels) == 18 &&
              offsetof(resource_desc, texture.format) == 20 &&
              offsetof(resource_desc, texture.samples) == 24);
static_assert(offsetof(resource_desc, heap) == 32 && offsetof(resource_desc, usage) == 36 &&
              offsetof(resource_desc, flags) == 40);

struct resource_view_desc {
  resource_view_type type;
  api::format format;
  union {
    struct {
      uint64_t offset;
      uint64_t size;  // ~0 for the rest of the buffer
    } buffer;
    struct {
      uint32_t first_level;
      uint32_t level_count;
      uint32_t first_layer;
      uint32_t layer_count;
    } texture;
  };
};
static_assert(sizeof(resource_view_desc) == 24);
static_assert(offsetof(resource_view_desc, buffer.offset) == 8 &&
              offsetof(resource_view_desc, buffer.size) == 16 &&
              offsetof(resource_view_desc, texture.layer_count) == 20);

// Thirteen four-byte fields: filter, three address modes, LOD bias, anisotropy, compare op,
// border colour, LOD range.
struct sampler_desc {
  uint32_t filter;
  uint32_t address_u;
  uint32_t address_v;
  uint32_t address_w;
  float mip_lod_bias;
  float max_anisotropy;
  uint32_t compare_op;
  float border_color[4];
  float min_lod;
  float max_lod;
};
static_assert(sizeof(sampler_desc) == 52);

}  // namespace reshade::api
