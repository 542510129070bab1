// The host's object model as the add-on sees it: abstract classes whose instances the host
// passes to event callbacks. Each class declares the host's virtual methods in the host's own
// order, one vtable slot each, up to the last method the add-on (or the simulation) calls; a
// class the host derives further may have more slots after them, which nothing here reaches.
//
// The host is built with MSVC and this DLL with GCC. Their vtable layouts agree for classes like
// these (single inheritance, no virtual destructor, no overloaded virtual names), but a member
// function that returns a struct returns it differently: MSVC passes a hidden result pointer
// right after `this`. Every such method is therefore declared with that pointer spelled out, so
// that both compilers make and expect the same call; the Get* helpers below give callers the
// plain form.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "host/pipeline.h"
#include "host/resource.h"

namespace reshade::api {

// Graphics API of a device, as the host tags it.
enum class device_api : uint32_t {
  // The values are the host's own tags, so they must stay as they are. They are spread out, which
  // makes them unfit as an array index, and get_api hands one back as a plain 32-bit number with
  // no range check, so a switch over them needs a path for a value not listed.
  d3d9 = 0x9000,
  d3d10 = 0xa000,
  d3d11 = 0xb000,
  d3d12 = 0xc000,
  opengl = 0x10000,
  vulkan = 0x20000,
};

// Colour space of a swap chain's back buffers, as the host reports it.
enum class color_space : uint32_t {
  unknown = 0,
  srgb_nonlinear = 1,
  extended_srgb_linear = 2,
  hdr10_st2084 = 3,
  hdr10_hlg = 4,
};

// Each value is one bit, so a mask can hold several: graphics and compute together make 0x3. An
// equality test against graphics misses such a mask, and a scoped enum has no built-in `|` or `&`,
// so testing a bit takes a cast to uint32_t.
enum class command_queue_type : uint32_t {
  graphics = 0x1,
  compute = 0x2,
  copy = 0x4,
};

// Opaque enums of methods the add-on declares for their slot but never calls.
enum class device_caps : uint32_t {};
// The fixed underlying type makes an enum without enumerators complete and four bytes wide, so it
// can be passed by value in the signatures below with the same width as the host's.
enum class device_properties : uint32_t {};
enum class query_type : uint32_t {};
enum class fence_flags : uint32_t {};

// A 16-byte GUID as the host keys private data with it.
struct guid {
  // The first three fields are integers in native byte order. On a little-endian machine a data1
  // of 0x11223344 reaches the host as the bytes 44 33 22 11, so a key written as a raw byte array
  // must be in that order to match.
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
// The host reads 16 bytes through the pointer that private_data and store_private_data make from a
// guid. The fields add up to 4 + 2 + 2 + 8 with no padding; a field added or widened would change
// the key, and this stops the build.
static_assert(sizeof(guid) == 16);

class device;

// Every host object carries one 64-bit private value per GUID and exposes its native handle.
class api_object {
 public:
  // Slot 0 of every class below. The three virtual methods here take slots 0 to 2, so a derived
  // class continues at slot 3; a virtual method added here would shift every later call to the
  // wrong host method.
  virtual uint64_t get_native() const = 0;
  // Sets *data to the value stored under `key`, or to 0 when nothing is.
  virtual void get_private_data(const uint8_t key[16], uint64_t* data) const = 0;
  // `key[16]` as a parameter is a plain pointer: the compiler does not check the length, so the
  // caller must supply 16 readable bytes.
  virtual void set_private_data(const uint8_t key[16], uint64_t data) = 0;

  // The value under `key`, 0 when none is stored.
  uint64_t private_data(const guid& key) const {
    // Starts at 0 so that the result is defined even if an implementation returns without writing
    // to it.
    uint64_t data = 0;
    get_private_data(reinterpret_cast<const uint8_t*>(&key), &data);
    return data;
  }
  // Not virtual, so neither this nor private_data takes a slot. Storing 0 looks the same to
  // private_data as storing nothing. A pointer kept here is just a number to this class: nothing
  // in it frees the object pointed to.
  void store_private_data(const guid& key, uint64_t data) {
    set_private_data(reinterpret_cast<const uint8_t*>(&key), data);
  }

 protected:
  // Protected, so add-on code cannot delete a host object through this type. It must also stay
  // non-virtual: GCC gives a virtual destructor two vtable slots and MSVC one, which would move
  // the methods after it apart.
  ~api_object() = default;
};

class device : public api_object {
 public:
  // The first slot after api_object's three, so slot 3, at byte 24 of a 64-bit vtable. The
  // position in this list is what selects the host method; the name plays no part in the call.
  virtual device_api get_api() const = 0;
  virtual bool check_capability(device_caps capability) const = 0;
  virtual bool check_format_support(format format, resource_usage usage) const = 0;
  virtual bool create_sampler(const sampler_desc& desc, sampler* out_sampler) = 0;
  virtual void destroy_sampler(sampler sampler) = 0;
  // The default for shared_handle is filled in at the call site, so the host still receives the
  // argument, as null. It changes neither the signature nor the slot.
  virtual bool create_resource(const resource_desc& desc, const subresource_data* initial_data,
                               resource_usage initial_state, resource* out_resource,
                               void** shared_handle = nullptr) = 0;
  virtual void destroy_resource(resource resource) = 0;
  // `result` has to stay first. It stands where MSVC puts the hidden pointer; with the two
  // swapped, the host would take the resource handle for the address to write to. The returned
  // pointer is that same address. Counting from 0 this is slot 10, at byte 80 of a 64-bit vtable.
  virtual resource_desc* get_resource_desc(resource_desc* result, resource resource) const = 0;
  virtual bool create_resource_view(resource resource, resource_usage usage_type,
                                    const resource_view_desc& desc, resource_view* out_view) = 0;
  virtual void destroy_resource_view(resource_view view) = 0;
  // The spelled-out pointer is needed even for a struct small enough for a register: MSVC returns
  // any struct from a member function through memory, whereas GCC may use a register for a small
  // one.
  virtual api::resource* get_resource_from_view(api::resource* result,
                                                resource_view view) const = 0;
  virtual resource_view_desc* get_resource_view_desc(resource_view_desc* result,
                                                     resource_view view) const = 0;
  virtual bool map_buffer_region(resource resource, uint64_t offset, uint64_t size,
                                 map_access access, void** out_data) = 0;
  virtual void unmap_buffer_region(resource resource) = 0;
  virtual bool map_texture_region(resource resource, uint32_t subresource,
                                  const subresource_box* box, map_access access,
                                  subresource_data* out_data) = 0;
  virtual void unmap_texture_region(resource resource, uint32_t subresource) = 0;
  virtual void update_buffer_region(const void* data, resource resource, uint64_t offset,
                                    uint64_t size) = 0;
  virtual void update_texture_region(const subresource_data& data, resource resource,
                                     uint32_t subresource, const subresource_box* box) = 0;
  // An override, such as the one in the benchmark's device, reuses this slot instead of adding
  // one. It hands out the new handle through out_pipeline and reports success in the return value,
  // so a caller should read the handle only after true.
  virtual bool create_pipeline(pipeline_layout layout, uint32_t subobject_count,
                               const pipeline_subobject* subobjects, pipeline* out_pipeline) = 0;
  virtual void destroy_pipeline(pipeline pipeline) = 0;
  virtual bool create_pipeline_layout(uint32_t param_count, const pipeline_layout_param* params,
                                      pipeline_layout* out_layout) = 0;
  virtual void destroy_pipeline_layout(pipeline_layout layout) = 0;
  virtual bool allocate_descriptor_tables(uint32_t count, pipeline_layout layout,
                                          uint32_t layout_param, descriptor_table* out_tables) = 0;
  virtual void free_descriptor_tables(uint32_t count, const descriptor_table* tables) = 0;
  virtual void get_descriptor_heap_offset(descriptor_table table, uint32_t binding,
                                          uint32_t array_offset, descriptor_heap* out_heap,
                                          uint32_t* out_offset) const = 0;
  virtual void copy_descriptor_tables(uint32_t count, const descriptor_table_copy* copies) = 0;
  virtual void update_descriptor_tables(uint32_t count, const descriptor_table_update* updates) = 0;
  virtual bool create_query_heap(query_type type, uint32_t count, query_heap* out_heap) = 0;
  virtual void destroy_query_heap(query_heap heap) = 0;
  virtual bool get_query_heap_results(query_heap heap, uint32_t first, uint32_t count,
                                      void* results, uint32_t stride) = 0;
  virtual void set_resource_name(resource resource, const char* name) = 0;
  virtual void set_resource_view_name(resource_view view, const char* name) = 0;
  virtual bool create_fence(uint64_t initial_value, fence_flags flags, fence* out_fence,
                            void** shared_handle = nullptr) = 0;
  virtual void destroy_fence(fence fence) = 0;
  virtual uint64_t get_completed_fence_value(fence fence) const = 0;
  virtual bool wait(fence fence, uint64_t value, uint64_t timeout) = 0;
  virtual bool signal(fence fence, uint64_t value) = 0;
  virtual bool get_property(device_properties property, void* data) const = 0;
  virtual uint64_t get_resource_view_gpu_address(resource_view view) const = 0;

 protected:
  // Declared again in each class because an implicit destructor would be public, and deleting
  // through a `device*` would then compile.
  ~device() = default;
};

// Shared base of command lists, queues and swap chains. It adds one slot, number 3, so the methods
// those classes declare themselves begin at slot 4.
class device_object : public api_object {
 public:
  virtual api::device* get_device() = 0;

 protected:
  ~device_object() = default;
};

class command_list : public device_object {
 public:
  // The three arrays run in parallel, each with `count` entries: resources[i] goes from
  // old_states[i] to new_states[i].
  virtual void barrier(uint32_t count, const resource* resources, const resource_usage* old_states,
                       const resource_usage* new_states) = 0;
  virtual void begin_render_pass(uint32_t count, const render_pass_render_target_desc* rts,
                                 const render_pass_depth_stencil_desc* ds) = 0;
  virtual void end_render_pass() = 0;
  virtual void bind_render_targets_and_depth_stencil(uint32_t count, const resource_view* rtvs,
                                                     resource_view dsv) = 0;
  virtual void bind_pipeline(pipeline_stage stages, pipeline pipeline) = 0;
  virtual void bind_pipeline_states(uint32_t count, const dynamic_state* states,
                                    const uint32_t* values) = 0;
  virtual void bind_viewports(uint32_t first, uint32_t count, const viewport* viewports) = 0;
  virtual void bind_scissor_rects(uint32_t first, uint32_t count, const rect* rects) = 0;
  virtual void push_constants(shader_stage stages, pipeline_layout layout, uint32_t layout_param,
                              uint32_t first, uint32_t count, const void* values) = 0;
  virtual void push_descriptors(shader_stage stages, pipeline_layout layout, uint32_t layout_param,
                                const descriptor_table_update& update) = 0;
  virtual void bind_descriptor_tables(shader_stage stages, pipeline_layout layout, uint32_t first,
                                      uint32_t count, const descriptor_table* tables) = 0;
  virtual void bind_index_buffer(resource buffer, uint64_t offset, uint32_t index_size) = 0;
  virtual void bind_vertex_buffers(uint32_t first, uint32_t count, const resource* buffers,
                                   const uint64_t* offsets, const uint32_t* strides) = 0;
  virtual void bind_stream_output_buffers(uint32_t first, uint32_t count, const resource* buffers,
                                          const uint64_t* offsets, const uint64_t* max_sizes,
                                          const resource* counter_buffers,
                                          const uint64_t* counter_offsets) = 0;
  virtual void draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex,
                    uint32_t first_instance) = 0;
  // vertex_offset is signed, unlike its neighbours, and sits between two unsigned values. The
  // arguments convert to one another silently, so a wrong order compiles.
  virtual void draw_indexed(uint32_t index_count, uint32_t instance_count, uint32_t first_index,
                            int32_t vertex_offset, uint32_t first_instance) = 0;
  virtual void dispatch(uint32_t group_count_x, uint32_t group_count_y, uint32_t group_count_z) = 0;
  // The counts lie in the buffer, not in the arguments. Commands are `stride` bytes apart: with
  // offset 64 and stride 20, the third starts at byte 104.
  virtual void draw_or_dispatch_indirect(indirect_command type, resource buffer, uint64_t offset,
                                         uint32_t draw_count, uint32_t stride) = 0;
  // Source comes before destination, the reverse of Direct3D's CopyResource. Both have the same
  // type, so a swapped call compiles and copies the wrong way.
  virtual void copy_resource(resource source, resource dest) = 0;
  virtual void copy_buffer_region(resource source, uint64_t source_offset, resource dest,
                                  uint64_t dest_offset, uint64_t size) = 0;
  virtual void copy_buffer_to_texture(resource source, uint64_t source_offset, uint32_t row_length,
                                      uint32_t slice_height, resource dest,
                                      uint32_t dest_subresource,
                                      const subresource_box* dest_box) = 0;
  virtual void copy_texture_region(resource source, uint32_t source_subresource,
                                   const subresource_box* source_box, resource dest,
                                   uint32_t dest_subresource, const subresource_box* dest_box,
                                   filter_mode filter) = 0;
  virtual void copy_texture_to_buffer(resource source, uint32_t source_subresource,
                                      const subresource_box* source_box, resource dest,
                                      uint64_t dest_offset, uint32_t row_length,
                                      uint32_t slice_height) = 0;
  virtual void resolve_texture_region(resource source, uint32_t source_subresource,
                                      const subresource_box* source_box, resource dest,
                                      uint32_t dest_subresource, uint32_t dest_x, uint32_t dest_y,
                                      uint32_t dest_z, format format) = 0;
  virtual void clear_depth_stencil_view(resource_view dsv, const float* depth,
                                        const uint8_t* stencil, uint32_t rect_count,
                                        const rect* rects) = 0;
  // The 4 is not enforced: `color` is a pointer, and a shorter array would be read past its end.
  virtual void clear_render_target_view(resource_view rtv, const float color[4],
                                        uint32_t rect_count, const rect* rects) = 0;
  virtual void clear_unordered_access_view_uint(resource_view uav, const uint32_t values[4],
                                                uint32_t rect_count, const rect* rects) = 0;
  // Named apart from the uint variant rather than overloaded, because MSVC groups virtual
  // overloads of one name and reverses their order, while GCC keeps declaration order.
  virtual void clear_unordered_access_view_float(resource_view uav, const float values[4],
                                                 uint32_t rect_count, const rect* rects) = 0;
  virtual void generate_mipmaps(resource_view srv) = 0;
  virtual void begin_query(query_heap heap, query_type type, uint32_t index) = 0;
  virtual void end_query(query_heap heap, query_type type, uint32_t index) = 0;
  virtual void copy_query_heap_results(query_heap heap, query_type type, uint32_t first,
                                       uint32_t count, resource dest, uint64_t dest_offset,
                                       uint32_t stride) = 0;
  virtual void begin_debug_event(const char* label, const float color[4]) = 0;
  virtual void end_debug_event() = 0;
  virtual void insert_debug_marker(const char* label, const float color[4]) = 0;
  // Slot 39, at byte 312 of a 64-bit vtable. It is reached by counting every method above, so an
  // uncalled one cannot be removed.
  virtual void dispatch_mesh(uint32_t group_count_x, uint32_t group_count_y,
                             uint32_t group_count_z) = 0;

 protected:
  ~command_list() = default;
};

class command_queue : public device_object {
 public:
  virtual command_queue_type get_type() const = 0;
  virtual void wait_idle() const = 0;
  virtual void flush_immediate_command_list() const = 0;
  virtual command_list* get_immediate_command_list() = 0;

 protected:
  ~command_queue() = default;
};

class swapchain : public device_object {
 public:
  virtual void* get_hwnd() const = 0;
  // The result pointer comes before `index` for the same reason as in get_resource_desc.
  virtual resource* get_back_buffer(resource* result, uint32_t index) = 0;
  virtual uint32_t get_back_buffer_count() const = 0;
  virtual uint32_t get_current_back_buffer_index() const = 0;
  virtual bool check_color_space_support(color_space color_space) const = 0;
  // An enum returns in a register under both compilers, so this needs no result pointer.
  virtual api::color_space get_color_space() const = 0;

 protected:
  ~swapchain() = default;
};

// The host's effect runtime is a swap chain of its own with more methods after the swap chain's;
// the add-on calls none of those.
class effect_runtime : public swapchain {
 protected:
  ~effect_runtime() = default;
};

// The struct-returning methods in their plain form.
inline resource GetBackBuffer(swapchain& chain, uint32_t index) {
  // Value-initialised, so a call that writes nothing yields a default handle instead of stack
  // garbage. `index` is passed on unchecked; it should be below get_back_buffer_count().
  resource result{};
  chain.get_back_buffer(&result, index);
  return result;
}

// Asks for the index on each call, since it moves on as frames are presented. With three buffers
// it runs from 0 to 2, so a handle kept from one frame may not be the current buffer in the next.
inline resource GetCurrentBackBuffer(swapchain& chain) {
  return GetBackBuffer(chain, chain.get_current_back_buffer_index());
}

// The parameters hide the types of the same name, so inside the body `resource` and `device` mean
// the arguments; a local of either type would need the `api::` prefix.
inline resource_desc GetResourceDesc(const device& device, resource resource) {
  resource_desc result{};
  device.get_resource_desc(&result, resource);
  return result;
}

// The result can go straight into GetResourceDesc to get from a view to the description of the
// resource behind it.
inline resource GetResourceFromView(const device& device, resource_view view) {
  resource result{};
  device.get_resource_from_view(&result, view);
  return result;
}

// Describes the view, which can differ from its resource, for example in format. The caller gets
// its own struct by value.
inline resource_view_desc GetResourceViewDesc(const device& device, resource_view view) {
  resource_view_desc result{};
  device.get_resource_view_desc(&result, view);
  return result;
}

}  // namespace reshade::api
