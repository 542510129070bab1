// The host's event numbers and the callback signature of each event the add-on handles. The host
// calls a registered callback with exactly these arguments, so a handler's type must match its
// event; a bool result of true asks the host to skip or replace what it was about to do.
#pragma once

#include <cstdint>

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

enum class addon_event : uint32_t {
#define LUXARA_EVENT_ENUMERATOR(name, number) name = number,
  LUXARA_ADDON_EVENTS(LUXARA_EVENT_ENUMERATOR)
#undef LUXARA_EVENT_ENUMERATOR
};

// The event's name as the code spells it, for logs and reports; null for a number not listed.
constexpr const char* addon_event_name(addon_event event) {
  switch (event) {
#define LUXARA_EVENT_NAME(name, number) \
  case addon_event::name:               \
    return #name;
    LUXARA_ADDON_EVENTS(LUXARA_EVENT_NAME)
#undef LUXARA_EVENT_NAME
  }
  return nullptr;
}

// addon_event_traits<E>::callback is the handler type of event E. Events whose arguments no code
// reads yet have no specialisation; add one next to the others when a handler needs it.
template <addon_event E>
struct addon_event_traits;

template <addon_event E>
using addon_event_callback = typename addon_event_traits<E>::callback;

template <>
struct addon_event_traits<addon_event::init_device> {
  using callback = void (*)(device* device);
};
template <>
struct addon_event_traits<addon_event::destroy_device> {
  using callback = void (*)(device* device);
};
template <>
struct addon_event_traits<addon_event::init_command_list> {
  using callback = void (*)(command_list* cmd_list);
};
template <>
struct addon_event_traits<addon_event::destroy_command_list> {
  using callback = void (*)(command_list* cmd_list);
};
template <>
struct addon_event_traits<addon_event::init_swapchain> {
  using callback = void (*)(swapchain* swapchain);
};
template <>
struct addon_event_traits<addon_event::destroy_swapchain> {
  using callback = void (*)(swapchain* swapchain);
};
template <>
struct addon_event_traits<addon_event::init_effect_runtime> {
  using callback = void (*)(effect_runtime* runtime);
};
template <>
struct addon_event_traits<addon_event::destroy_effect_runtime> {
  using callback = void (*)(effect_runtime* runtime);
};
template <>
struct addon_event_traits<addon_event::reset_command_list> {
  using callback = void (*)(command_list* cmd_list);
};
template <>
struct addon_event_traits<addon_event::draw> {
  using callback = bool (*)(command_list* cmd_list, uint32_t vertex_count, uint32_t instance_count,
                            uint32_t first_vertex, uint32_t first_instance);
};
template <>
struct addon_event_traits<addon_event::draw_indexed> {
  using callback = bool (*)(command_list* cmd_list, uint32_t index_count, uint32_t instance_count,
                            uint32_t first_index, int32_t vertex_offset, uint32_t first_instance);
};
template <>
struct addon_event_traits<addon_event::dispatch> {
  using callback = bool (*)(command_list* cmd_list, uint32_t group_count_x, uint32_t group_count_y,
                            uint32_t group_count_z);
};
template <>
struct addon_event_traits<addon_event::dispatch_mesh> {
  using callback = bool (*)(command_list* cmd_list, uint32_t group_count_x, uint32_t group_count_y,
                            uint32_t group_count_z);
};
// source_rect, dest_rect and dirty_rects may be null; dirty_rect_count counts dirty_rects.
template <>
struct addon_event_traits<addon_event::present> {
  using callback = void (*)(command_queue* queue, swapchain* swapchain, const rect* source_rect,
                            const rect* dest_rect, uint32_t dirty_rect_count,
                            const rect* dirty_rects);
};
// After the host has drawn its own effects and overlay into the back buffer.
template <>
struct addon_event_traits<addon_event::reshade_present> {
  using callback = void (*)(effect_runtime* runtime);
};

}  // namespace reshade::api
