// Every method of the host's object classes, answered as a device that cannot do it: the call
// is logged once per method as "not simulated" and returns the failure value (false, null, 0, an
// empty description). The simulated objects and the tests' fakes derive from these and override
// what they really do, so a method nobody simulates never crashes and never goes unnoticed.
#pragma once

#include <stdint.h>

#include <type_traits>

#include "host/api.h"
#include "sim/device/private_data.h"

namespace luxara::sim {

// Where "not simulated" lines go; stderr until the simulation host installs its log.
using UnsimulatedSink = void (*)(const char* line);
// Null restores the stderr sink. The pointer is swapped atomically; names already reported stay
// reported, so a new sink does not receive them again.
void SetUnsimulatedSink(UnsimulatedSink sink);

// Logs "<method>: not simulated" the first time `method` is called in this process.
void ReportUnsimulated(const char* method);

// Result appears in no parameter, so the caller has to name it. Result{} value-initialises: false
// for bool, 0 for a number or an enum, null for a pointer. For void the return statement is
// discarded at compile time, which lets one template serve both kinds of method.
template <typename Result>
Result NotSimulated(const char* method) {
  ReportUnsimulated(method);
  if constexpr (!std::is_void_v<Result>) {
    return Result{};
  }
}

// For methods that hand back a struct through a caller-supplied pointer. The struct is overwritten
// with an empty one, so no stale content survives, and the same pointer is returned. `result` is
// written unconditionally and must not be null.
template <typename Struct>
Struct* NotSimulatedResult(const char* method, Struct* result) {
  ReportUnsimulated(method);
  *result = Struct{};
  return result;
}

// Private data and the native handle, shared by every simulated object. get_native is 0: the
// simulation has no native object unless a class says otherwise.
template <typename Base>
class SimObject : public Base {
 public:
  // Answers without a report, unlike the methods built on NotSimulated: having no native object is
  // a valid answer here, not a gap. Swapchain overrides it with a real address.
  uint64_t get_native() const override { return 0; }
  // The key is 16 bytes long; the array bound in the signature is not enforced by the language,
  // since the parameter is really a pointer.
  void get_private_data(const uint8_t key[16], uint64_t* data) const override {
    private_data_.Get(key, data);
  }
  // Stores a 64-bit value under the key. If the value is a pointer, this class neither follows nor
  // frees it.
  void set_private_data(const uint8_t key[16], uint64_t data) override {
    private_data_.Set(key, data);
  }

 private:
  // A member of the object itself, so the store ends with it: whoever keeps data here has to fetch
  // it before the object is destroyed.
  PrivateData private_data_;
};

namespace api = reshade::api;

// Derived classes silence a report by overriding the method. The parameters are unnamed because
// none but the result pointers are read: a false return leaves the caller's output arguments
// exactly as they were. Const methods can report too, because the record of reported names lives
// in ReportUnsimulated and not in the object.
class UnsimulatedDevice : public SimObject<reshade::api::device> {
 public:
  // No capability is claimed, whichever one is asked for, so a caller that tests first takes its
  // path without the feature.
  bool check_capability(api::device_caps) const override {
    return NotSimulated<bool>("device::check_capability");
  }
  // The format and usage are not looked at; the report therefore tells that support was queried,
  // not for which format.
  bool check_format_support(api::format, api::resource_usage) const override {
    return NotSimulated<bool>("device::check_format_support");
  }
  // The sampler handle is not written on this failure, so a caller may use it only after a true
  // return.
  bool create_sampler(const api::sampler_desc&, api::sampler*) override {
    return NotSimulated<bool>("device::create_sampler");
  }
  void destroy_sampler(api::sampler) override { NotSimulated<void>("device::destroy_sampler"); }
  // Neither the resource nor the optional last pointer is written, and the initial data is not
  // read.
  bool create_resource(const api::resource_desc&, const api::subresource_data*, api::resource_usage,
                       api::resource*, void**) override {
    return NotSimulated<bool>("device::create_resource");
  }
  void destroy_resource(api::resource) override { NotSimulated<void>("device::destroy_resource"); }
  // The resource handle is ignored, so a valid and an unknown handle both give the empty
  // description. A caller can't tell from the result alone whether the resource exists.
  api::resource_desc* get_resource_desc(api::resource_desc* result, api::resource) const override {
    return NotSimulatedResult("device::get_resource_desc", result);
  }
  // Fails for every resource and leaves the view handle unwritten.
  bool create_resource_view(api::resource, api::resource_usage, const api::resource_view_desc&,
                            api::resource_view*) override {
    return NotSimulated<bool>("device::create_resource_view");
  }
  void destroy_resource_view(api::resource_view) override {
    NotSimulated<void>("device::destroy_resource_view");
  }
  // Writes a zero handle, the same value Swapchain uses for a back buffer that does not exist.
  api::resource* get_resource_from_view(api::resource* result, api::resource_view) const override {
    return NotSimulatedResult("device::get_resource_from_view", result);
  }
  api::resource_view_desc* get_resource_view_desc(api::resource_view_desc* result,
                                                  api::resource_view) const override {
    return NotSimulatedResult("device::get_resource_view_desc", result);
  }
  // The mapped pointer is not written. After false the caller must neither touch memory through it
  // nor count the buffer as mapped.
  bool map_buffer_region(api::resource, uint64_t, uint64_t, api::map_access, void**) override {
    return NotSimulated<bool>("device::map_buffer_region");
  }
  void unmap_buffer_region(api::resource) override {
    NotSimulated<void>("device::unmap_buffer_region");
  }
  // As with buffers, the row and slice layout stays unwritten on false, so it must not be used for
  // address arithmetic.
  bool map_texture_region(api::resource, uint32_t, const api::subresource_box*, api::map_access,
                          api::subresource_data*) override {
    return NotSimulated<bool>("device::map_texture_region");
  }
  void unmap_texture_region(api::resource, uint32_t) override {
    NotSimulated<void>("device::unmap_texture_region");
  }
  // Returns void, so the caller gets no sign that the upload was dropped; the log line is the
  // single trace of it.
  void update_buffer_region(const void*, api::resource, uint64_t, uint64_t) override {
    NotSimulated<void>("device::update_buffer_region");
  }
  void update_texture_region(const api::subresource_data&, api::resource, uint32_t,
                             const api::subresource_box*) override {
    NotSimulated<void>("device::update_texture_region");
  }
  // The subobjects are not inspected, so this says nothing about whether the pipeline description
  // was valid.
  bool create_pipeline(api::pipeline_layout, uint32_t, const api::pipeline_subobject*,
                       api::pipeline*) override {
    return NotSimulated<bool>("device::create_pipeline");
  }
  void destroy_pipeline(api::pipeline) override { NotSimulated<void>("device::destroy_pipeline"); }
  bool create_pipeline_layout(uint32_t, const api::pipeline_layout_param*,
                              api::pipeline_layout*) override {
    return NotSimulated<bool>("device::create_pipeline_layout");
  }
  void destroy_pipeline_layout(api::pipeline_layout) override {
    NotSimulated<void>("device::destroy_pipeline_layout");
  }
  // The array of tables is not filled, not even with zero handles. A caller that later frees the
  // tables needs them initialised beforehand.
  bool allocate_descriptor_tables(uint32_t, api::pipeline_layout, uint32_t,
                                  api::descriptor_table*) override {
    return NotSimulated<bool>("device::allocate_descriptor_tables");
  }
  void free_descriptor_tables(uint32_t, const api::descriptor_table*) override {
    NotSimulated<void>("device::free_descriptor_tables");
  }
  // A void method with outputs: heap and offset keep whatever the caller put there, and no return
  // value warns of it. Initialise both before calling.
  void get_descriptor_heap_offset(api::descriptor_table, uint32_t, uint32_t, api::descriptor_heap*,
                                  uint32_t*) const override {
    NotSimulated<void>("device::get_descriptor_heap_offset");
  }
  void copy_descriptor_tables(uint32_t, const api::descriptor_table_copy*) override {
    NotSimulated<void>("device::copy_descriptor_tables");
  }
  void update_descriptor_tables(uint32_t, const api::descriptor_table_update*) override {
    NotSimulated<void>("device::update_descriptor_tables");
  }
  bool create_query_heap(api::query_type, uint32_t, api::query_heap*) override {
    return NotSimulated<bool>("device::create_query_heap");
  }
  void destroy_query_heap(api::query_heap) override {
    NotSimulated<void>("device::destroy_query_heap");
  }
  // The results buffer is left as it was, so old contents must not be taken for query results
  // after false.
  bool get_query_heap_results(api::query_heap, uint32_t, uint32_t, void*, uint32_t) override {
    return NotSimulated<bool>("device::get_query_heap_results");
  }
  void set_resource_name(api::resource, const char*) override {
    NotSimulated<void>("device::set_resource_name");
  }
  void set_resource_view_name(api::resource_view, const char*) override {
    NotSimulated<void>("device::set_resource_view_name");
  }
  bool create_fence(uint64_t, api::fence_flags, api::fence*, void**) override {
    return NotSimulated<bool>("device::create_fence");
  }
  void destroy_fence(api::fence) override { NotSimulated<void>("device::destroy_fence"); }
  // The answer stays 0, so a loop that polls until the fence reaches 1 or more would not end on
  // it. A simulation that lets callers poll fences has to override this.
  uint64_t get_completed_fence_value(api::fence) const override {
    return NotSimulated<uint64_t>("device::get_completed_fence_value");
  }
  // Returns at once whatever the timeout, so false here means neither that time has passed nor
  // that the fence was reached.
  bool wait(api::fence, uint64_t, uint64_t) override { return NotSimulated<bool>("device::wait"); }
  bool signal(api::fence, uint64_t) override { return NotSimulated<bool>("device::signal"); }
  // The data pointer is not written, so a value the caller placed there as a default survives the
  // failed query.
  bool get_property(api::device_properties, void*) const override {
    return NotSimulated<bool>("device::get_property");
  }
  uint64_t get_resource_view_gpu_address(api::resource_view) const override {
    return NotSimulated<uint64_t>("device::get_resource_view_gpu_address");
  }
};

// Every method declared here returns void, so code that records commands can't notice that a
// command was dropped and simply carries on. Since the report comes once per method and process,
// the log shows which kinds of command were missed, but neither how often nor on which list.
class UnsimulatedCommandList : public SimObject<reshade::api::command_list> {
 public:
  // The old and new states are not compared or tracked, so a wrong transition passes as quietly as
  // a right one.
  void barrier(uint32_t, const api::resource*, const api::resource_usage*,
               const api::resource_usage*) override {
    NotSimulated<void>("command_list::barrier");
  }
  void begin_render_pass(uint32_t, const api::render_pass_render_target_desc*,
                         const api::render_pass_depth_stencil_desc*) override {
    NotSimulated<void>("command_list::begin_render_pass");
  }
  void end_render_pass() override { NotSimulated<void>("command_list::end_render_pass"); }
  void bind_render_targets_and_depth_stencil(uint32_t, const api::resource_view*,
                                             api::resource_view) override {
    NotSimulated<void>("command_list::bind_render_targets_and_depth_stencil");
  }
  // No pipeline is remembered. A derived class that simulates dispatch therefore needs its own
  // version of this as well, or it would have nothing to run.
  void bind_pipeline(api::pipeline_stage, api::pipeline) override {
    NotSimulated<void>("command_list::bind_pipeline");
  }
  void bind_pipeline_states(uint32_t, const api::dynamic_state*, const uint32_t*) override {
    NotSimulated<void>("command_list::bind_pipeline_states");
  }
  void bind_viewports(uint32_t, uint32_t, const api::viewport*) override {
    NotSimulated<void>("command_list::bind_viewports");
  }
  void bind_scissor_rects(uint32_t, uint32_t, const api::rect*) override {
    NotSimulated<void>("command_list::bind_scissor_rects");
  }
  // The values are not copied anywhere, so a later dispatch can't see them; overriding dispatch
  // alone does not bring them back.
  void push_constants(api::shader_stage, api::pipeline_layout, uint32_t, uint32_t, uint32_t,
                      const void*) override {
    NotSimulated<void>("command_list::push_constants");
  }
  void push_descriptors(api::shader_stage, api::pipeline_layout, uint32_t,
                        const api::descriptor_table_update&) override {
    NotSimulated<void>("command_list::push_descriptors");
  }
  void bind_descriptor_tables(api::shader_stage, api::pipeline_layout, uint32_t, uint32_t,
                              const api::descriptor_table*) override {
    NotSimulated<void>("command_list::bind_descriptor_tables");
  }
  void bind_index_buffer(api::resource, uint64_t, uint32_t) override {
    NotSimulated<void>("command_list::bind_index_buffer");
  }
  void bind_vertex_buffers(uint32_t, uint32_t, const api::resource*, const uint64_t*,
                           const uint32_t*) override {
    NotSimulated<void>("command_list::bind_vertex_buffers");
  }
  void bind_stream_output_buffers(uint32_t, uint32_t, const api::resource*, const uint64_t*,
                                  const uint64_t*, const api::resource*, const uint64_t*) override {
    NotSimulated<void>("command_list::bind_stream_output_buffers");
  }
  // A hundred draws give one line, because the name is already in the set after the first.
  void draw(uint32_t, uint32_t, uint32_t, uint32_t) override {
    NotSimulated<void>("command_list::draw");
  }
  void draw_indexed(uint32_t, uint32_t, uint32_t, int32_t, uint32_t) override {
    NotSimulated<void>("command_list::draw_indexed");
  }
  void dispatch(uint32_t, uint32_t, uint32_t) override {
    NotSimulated<void>("command_list::dispatch");
  }
  void draw_or_dispatch_indirect(api::indirect_command, api::resource, uint64_t, uint32_t,
                                 uint32_t) override {
    NotSimulated<void>("command_list::draw_or_dispatch_indirect");
  }
  // The destination keeps its former contents. A test that compares it afterwards sees old data,
  // not an error.
  void copy_resource(api::resource, api::resource) override {
    NotSimulated<void>("command_list::copy_resource");
  }
  void copy_buffer_region(api::resource, uint64_t, api::resource, uint64_t, uint64_t) override {
    NotSimulated<void>("command_list::copy_buffer_region");
  }
  void copy_buffer_to_texture(api::resource, uint64_t, uint32_t, uint32_t, api::resource, uint32_t,
                              const api::subresource_box*) override {
    NotSimulated<void>("command_list::copy_buffer_to_texture");
  }
  void copy_texture_region(api::resource, uint32_t, const api::subresource_box*, api::resource,
                           uint32_t, const api::subresource_box*, api::filter_mode) override {
    NotSimulated<void>("command_list::copy_texture_region");
  }
  void copy_texture_to_buffer(api::resource, uint32_t, const api::subresource_box*, api::resource,
                              uint64_t, uint32_t, uint32_t) override {
    NotSimulated<void>("command_list::copy_texture_to_buffer");
  }
  void resolve_texture_region(api::resource, uint32_t, const api::subresource_box*, api::resource,
                              uint32_t, uint32_t, uint32_t, uint32_t, api::format) override {
    NotSimulated<void>("command_list::resolve_texture_region");
  }
  void clear_depth_stencil_view(api::resource_view, const float*, const uint8_t*, uint32_t,
                                const api::rect*) override {
    NotSimulated<void>("command_list::clear_depth_stencil_view");
  }
  // The target is not cleared, and the colour and rectangles are not read.
  void clear_render_target_view(api::resource_view, const float*, uint32_t,
                                const api::rect*) override {
    NotSimulated<void>("command_list::clear_render_target_view");
  }
  void clear_unordered_access_view_uint(api::resource_view, const uint32_t*, uint32_t,
                                        const api::rect*) override {
    NotSimulated<void>("command_list::clear_unordered_access_view_uint");
  }
  void clear_unordered_access_view_float(api::resource_view, const float*, uint32_t,
                                         const api::rect*) override {
    NotSimulated<void>("command_list::clear_unordered_access_view_float");
  }
  void generate_mipmaps(api::resource_view) override {
    NotSimulated<void>("command_list::generate_mipmaps");
  }
  void begin_query(api::query_heap, api::query_type, uint32_t) override {
    NotSimulated<void>("command_list::begin_query");
  }
  void end_query(api::query_heap, api::query_type, uint32_t) override {
    NotSimulated<void>("command_list::end_query");
  }
  // The destination buffer is not written, so reading it back later gives what it held before.
  void copy_query_heap_results(api::query_heap, api::query_type, uint32_t, uint32_t, api::resource,
                               uint64_t, uint32_t) override {
    NotSimulated<void>("command_list::copy_query_heap_results");
  }
  void begin_debug_event(const char*, const float*) override {
    NotSimulated<void>("command_list::begin_debug_event");
  }
  void end_debug_event() override { NotSimulated<void>("command_list::end_debug_event"); }
  void insert_debug_marker(const char*, const float*) override {
    NotSimulated<void>("command_list::insert_debug_marker");
  }
  void dispatch_mesh(uint32_t, uint32_t, uint32_t) override {
    NotSimulated<void>("command_list::dispatch_mesh");
  }
};

// Answers like an idle queue with no work of its own: waiting returns immediately and there is no
// command list to flush.
class UnsimulatedCommandQueue : public SimObject<reshade::api::command_queue> {
 public:
  // The enum's value 0, produced by Result{} even if no enumerator has that value, so a switch
  // over the type needs a default.
  api::command_queue_type get_type() const override {
    return NotSimulated<api::command_queue_type>("command_queue::get_type");
  }
  // Returns without waiting for anything, so it gives no guarantee that earlier work has finished.
  void wait_idle() const override { NotSimulated<void>("command_queue::wait_idle"); }
  void flush_immediate_command_list() const override {
    NotSimulated<void>("command_queue::flush_immediate_command_list");
  }
  // Null, so a caller has to test the pointer before recording into it.
  api::command_list* get_immediate_command_list() override {
    return NotSimulated<api::command_list*>("command_queue::get_immediate_command_list");
  }
};

// Swapchain derives from this and replaces the back-buffer methods; for it, get_hwnd and
// check_color_space_support are still answered here. get_color_space and get_device have no answer
// in this class, and Swapchain supplies both.
class UnsimulatedSwapchain : public SimObject<reshade::api::swapchain> {
 public:
  // There is no window behind the simulation; null must not be passed on as if it named one.
  void* get_hwnd() const override { return NotSimulated<void*>("swapchain::get_hwnd"); }
  api::resource* get_back_buffer(api::resource* result, uint32_t) override {
    return NotSimulatedResult("swapchain::get_back_buffer", result);
  }
  // With a count of 0, an index computed as a remainder of the count would divide by zero, so
  // callers have to test for it, as AdvanceBackBuffer does for its own list.
  uint32_t get_back_buffer_count() const override {
    return NotSimulated<uint32_t>("swapchain::get_back_buffer_count");
  }
  uint32_t get_current_back_buffer_index() const override {
    return NotSimulated<uint32_t>("swapchain::get_current_back_buffer_index");
  }
  // False for every colour space, even the one the derived Swapchain reports as current.
  bool check_color_space_support(api::color_space) const override {
    return NotSimulated<bool>("swapchain::check_color_space_support");
  }
};

}  // namespace luxara::sim
