// The host's event numbers and the callback signature of each event the add-on handles. The host
// calls a registered callback with exactly these arguments, so a handler's type must match its
// event; a bool result of true asks the host to skip or replace what it was about to do.
#pragma once

#include <stdint.h>

#include "host/api.h"

namespace reshade::api {

// Every host event the add-on knows, with the host's numbers: X(name, number).
#define LUXARA_ADDON_EVENTS(X)                 \
  X(init_device, 0)                            \
  X(destroy_device, 1)                         \
  X(init_command_list, 2)                      \
  X(destroy_command_list, 3)                   \
  X(init_swapchain, 6)                         \
  X(destroy_swapchain, 8)                      \
  X(init_effect_runtime, 9)                    \
  X(destroy_effect_runtime, 10)                \
  X(init_resource, 14)                         \
  X(destroy_resource, 16)                      \
  X(init_resource_view, 17)                    \
  X(destroy_resource_view, 19)                 \
  X(update_texture_region, 25)                 \
  X(init_pipeline, 26)                         \
  X(create_pipeline, 27)                       \
  X(destroy_pipeline, 28)                      \
  X(init_pipeline_layout, 29)                  \
  X(create_pipeline_layout, 30)                \
  X(destroy_pipeline_layout, 31)               \
  X(copy_descriptor_tables, 32)                \
  X(update_descriptor_tables, 33)              \
  X(begin_render_pass, 39)                     \
  X(end_render_pass, 40)                       \
  X(bind_render_targets_and_depth_stencil, 41) \
  X(bind_pipeline, 42)                         \
  X(bind_pipeline_states, 43)                  \
  X(bind_viewports, 44)                        \
  X(bind_scissor_rects, 45)                    \
  X(push_constants, 46)                        \
  X(push_descriptors, 47)                      \
  X(bind_descriptor_tables, 48)                \
  X(bind_index_buffer, 49)                     \
  X(bind_vertex_buffers, 50)                   \
  X(draw, 52)                                  \
  X(draw_indexed, 53)                          \
  X(dispatch, 54)                              \
  X(draw_or_dispatch_indirect, 55)             \
  X(reset_command_list, 70)                    \
  X(present, 74)                               \
  X(reshade_present, 75)                       \
  X(dispatch_mesh, 89)

// Each list entry becomes an enumerator with an explicit value, because these values are what
// register_event and unregister_event hand to the host: changing a number would attach a handler
// to a different event. The numbers have gaps (3 is followed by 6), so they cannot serve as dense
// array indexes. The fixed uint32_t base lets the type hold unlisted values too, such as 4. A new
// event needs an entry in the list and a LUXARA_EVENT_CALLBACK line below; with the entry alone it
// has a name and a number, but RegisterEvent and Guarded do not compile for it.
enum class addon_event : uint32_t {
// Turns X(init_swapchain, 6) into `init_swapchain = 6,`. The comma left after the last entry is
// legal in an enum. The helper is undefined right after use, while the list itself stays defined
// so that addon_event_name can expand it again.
#define LUXARA_EVENT_ENUMERATOR(name, number) name = number,
  LUXARA_ADDON_EVENTS(LUXARA_EVENT_ENUMERATOR)
#undef LUXARA_EVENT_ENUMERATOR
};

// The event's name as the code spells it, for logs and reports; null for a number not listed.
constexpr const char* addon_event_name(addon_event event) {
  // The cases come from the same list as the enumerators, so the two cannot drift apart. The
  // switch also guards the list: an enum accepts two names with one number, but two case labels of
  // equal value do not compile. The results are string literals, so a caller may keep the pointer
  // for as long as it likes and never frees it. The function must stay constexpr, because
  // guard_detail::kEventName<E> calls it at compile time to give each guarded callback the name it
  // logs.
  switch (event) {
// The # operator makes a string of the name, so X(draw, 52) becomes `case addon_event::draw:
// return "draw";`. The number is not used here, but the macro must still take it because the list
// passes two arguments to whatever it is given.
#define LUXARA_EVENT_NAME(name, number) \
  case addon_event::name:               \
    return #name;
    LUXARA_ADDON_EVENTS(LUXARA_EVENT_NAME)
#undef LUXARA_EVENT_NAME
  }
  // Reached for a value outside the list, for example 4 cast to addon_event, so a caller with a
  // number from elsewhere must check for null before printing the name. The explicit return also
  // keeps such a call valid in a constant expression, which running off the end of the function
  // would not be.
  return nullptr;
}

// addon_event_traits<E>::callback is the handler type of event E, with the host's parameters in
// the host's order. A bool result of true asks the host to skip the command (draws, dispatches,
// descriptor updates) or tells it that the description was changed (create_* events).
template <addon_event E>
struct addon_event_traits;

// Because the primary template is declared but not defined, naming this alias for an event without
// a specialization is a compile error rather than a wrong signature. E cannot be deduced through
// the nested type, so callers spell it out, as in RegisterEvent<addon_event::draw>(handler). This
// is the last point where the signature is checked: RegisterEvent then casts the pointer to void*,
// and the host receives just the number and that untyped pointer.
template <addon_event E>
using addon_event_callback = typename addon_event_traits<E>::callback;

// Defines the traits specialization of one event: for `draw` it yields
// addon_event_traits<addon_event::draw>, whose `callback` is the function pointer type given.
// Commas inside the signature's parentheses do not split a macro argument, and __VA_ARGS__ also
// keeps a type whole when it has commas outside them, as in a template argument list. The event
// must already be an enumerator, a second line for the same event is a redefinition error, and
// each specialization has to appear before anything uses the traits of that event.
#define LUXARA_EVENT_CALLBACK(event, ...)         \
  template <>                                     \
  struct addon_event_traits<addon_event::event> { \
    using callback = __VA_ARGS__;                 \
  };

// Parameter names are not part of these types; only types, order and result count when a handler
// is matched. Many names repeat their type, as in `resource resource`, and hide it for the rest of
// that list, so a further parameter of the same type added behind one would not compile. The
// result type also decides what guard_detail::Boundary answers when a handler throws or the
// boundary is closed: a void event returns nothing, a bool event returns false. A throwing `draw`
// handler thus leaves the draw to go ahead, and a throwing `create_pipeline` handler reports no
// change.
LUXARA_EVENT_CALLBACK(init_device, void (*)(device* device))
LUXARA_EVENT_CALLBACK(destroy_device, void (*)(device* device))
LUXARA_EVENT_CALLBACK(init_command_list, void (*)(command_list* cmd_list))
LUXARA_EVENT_CALLBACK(destroy_command_list, void (*)(command_list* cmd_list))
// `resize` is true when the swap chain is only being resized, not created or destroyed.
LUXARA_EVENT_CALLBACK(init_swapchain, void (*)(swapchain* swapchain, bool resize))
LUXARA_EVENT_CALLBACK(destroy_swapchain, void (*)(swapchain* swapchain, bool resize))
LUXARA_EVENT_CALLBACK(init_effect_runtime, void (*)(effect_runtime* runtime))
LUXARA_EVENT_CALLBACK(destroy_effect_runtime, void (*)(effect_runtime* runtime))
// initial_data may be null.
LUXARA_EVENT_CALLBACK(init_resource, void (*)(device* device, const resource_desc& desc,
                                              const subresource_data* initial_data,
                                              resource_usage initial_state, resource resource))
LUXARA_EVENT_CALLBACK(destroy_resource, void (*)(device* device, resource resource))
LUXARA_EVENT_CALLBACK(init_resource_view,
                      void (*)(device* device, resource resource, resource_usage usage_type,
                               const resource_view_desc& desc, resource_view view))
LUXARA_EVENT_CALLBACK(destroy_resource_view, void (*)(device* device, resource_view view))
LUXARA_EVENT_CALLBACK(update_texture_region,
                      bool (*)(device* device, const subresource_data& data, resource resource,
                               uint32_t subresource, const subresource_box* box))
LUXARA_EVENT_CALLBACK(init_pipeline,
                      void (*)(device* device, pipeline_layout layout, uint32_t subobject_count,
                               const pipeline_subobject* subobjects, pipeline pipeline))
LUXARA_EVENT_CALLBACK(create_pipeline,
                      bool (*)(device* device, pipeline_layout layout, uint32_t subobject_count,
                               const pipeline_subobject* subobjects))
LUXARA_EVENT_CALLBACK(destroy_pipeline, void (*)(device* device, pipeline pipeline))
LUXARA_EVENT_CALLBACK(init_pipeline_layout,
                      void (*)(device* device, uint32_t param_count,
                               const pipeline_layout_param* params, pipeline_layout layout))
// Both arguments are references: a handler that returns true has replaced them.
LUXARA_EVENT_CALLBACK(create_pipeline_layout, bool (*)(device* device, uint32_t& param_count,
                                                       pipeline_layout_param*& params))
LUXARA_EVENT_CALLBACK(destroy_pipeline_layout, void (*)(device* device, pipeline_layout layout))
LUXARA_EVENT_CALLBACK(copy_descriptor_tables,
                      bool (*)(device* device, uint32_t count, const descriptor_table_copy* copies))
LUXARA_EVENT_CALLBACK(update_descriptor_tables, bool (*)(device* device, uint32_t count,
                                                         const descriptor_table_update* updates))
// ds may be null.
LUXARA_EVENT_CALLBACK(begin_render_pass, void (*)(command_list* cmd_list, uint32_t count,
                                                  const render_pass_render_target_desc* rts,
                                                  const render_pass_depth_stencil_desc* ds))
LUXARA_EVENT_CALLBACK(end_render_pass, void (*)(command_list* cmd_list))
LUXARA_EVENT_CALLBACK(bind_render_targets_and_depth_stencil,
                      void (*)(command_list* cmd_list, uint32_t count, const resource_view* rtvs,
                               resource_view dsv))
LUXARA_EVENT_CALLBACK(bind_pipeline,
                      void (*)(command_list* cmd_list, pipeline_stage stages, pipeline pipeline))
LUXARA_EVENT_CALLBACK(bind_pipeline_states,
                      void (*)(command_list* cmd_list, uint32_t count, const dynamic_state* states,
                               const uint32_t* values))
LUXARA_EVENT_CALLBACK(bind_viewports, void (*)(command_list* cmd_list, uint32_t first,
                                               uint32_t count, const viewport* viewports))
LUXARA_EVENT_CALLBACK(bind_scissor_rects, void (*)(command_list* cmd_list, uint32_t first,
                                                   uint32_t count, const rect* rects))
LUXARA_EVENT_CALLBACK(push_constants, void (*)(command_list* cmd_list, shader_stage stages,
                                               pipeline_layout layout, uint32_t layout_param,
                                               uint32_t first, uint32_t count, const void* values))
LUXARA_EVENT_CALLBACK(push_descriptors,
                      void (*)(command_list* cmd_list, shader_stage stages, pipeline_layout layout,
                               uint32_t layout_param, const descriptor_table_update& update))
LUXARA_EVENT_CALLBACK(bind_descriptor_tables,
                      void (*)(command_list* cmd_list, shader_stage stages, pipeline_layout layout,
                               uint32_t first, uint32_t count, const descriptor_table* tables))
LUXARA_EVENT_CALLBACK(bind_index_buffer, void (*)(command_list* cmd_list, resource buffer,
                                                  uint64_t offset, uint32_t index_size))
// strides may be null.
LUXARA_EVENT_CALLBACK(bind_vertex_buffers,
                      void (*)(command_list* cmd_list, uint32_t first, uint32_t count,
                               const resource* buffers, const uint64_t* offsets,
                               const uint32_t* strides))
LUXARA_EVENT_CALLBACK(draw, bool (*)(command_list* cmd_list, uint32_t vertex_count,
                                     uint32_t instance_count, uint32_t first_vertex,
                                     uint32_t first_instance))
LUXARA_EVENT_CALLBACK(draw_indexed, bool (*)(command_list* cmd_list, uint32_t index_count,
                                             uint32_t instance_count, uint32_t first_index,
                                             int32_t vertex_offset, uint32_t first_instance))
LUXARA_EVENT_CALLBACK(dispatch, bool (*)(command_list* cmd_list, uint32_t group_count_x,
                                         uint32_t group_count_y, uint32_t group_count_z))
LUXARA_EVENT_CALLBACK(draw_or_dispatch_indirect,
                      bool (*)(command_list* cmd_list, indirect_command type, resource buffer,
                               uint64_t offset, uint32_t draw_count, uint32_t stride))
LUXARA_EVENT_CALLBACK(reset_command_list, void (*)(command_list* cmd_list))
// source_rect, dest_rect and dirty_rects may be null; dirty_rect_count counts dirty_rects.
LUXARA_EVENT_CALLBACK(present, void (*)(command_queue* queue, swapchain* swapchain,
                                        const rect* source_rect, const rect* dest_rect,
                                        uint32_t dirty_rect_count, const rect* dirty_rects))
// After the host has drawn its own effects and overlay into the back buffer.
LUXARA_EVENT_CALLBACK(reshade_present, void (*)(effect_runtime* runtime))
LUXARA_EVENT_CALLBACK(dispatch_mesh, bool (*)(command_list* cmd_list, uint32_t group_count_x,
                                              uint32_t group_count_y, uint32_t group_count_z))

#undef LUXARA_EVENT_CALLBACK

}  // namespace reshade::api
