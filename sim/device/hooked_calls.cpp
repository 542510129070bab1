/*
 * Plays the application's side of D3D12: each call is passed to the device, command list or swap
 * chain and surrounded with the events an add-on listens to. Init events follow a successful
 * creation and carry the new handle, while destroy events come before the object goes, so
 * callbacks can still query it. Layout and pipeline creation also fire an event beforehand,
 * through which a callback can alter what is created. Binds and pushes are recorded first and
 * announced after; table updates, table copies and dispatches are announced first and dropped when
 * a callback returns true.
 */
#include "sim/device/hooked_calls.h"

#include <vector>

#include "sim/host/sim_host.h"

namespace luxara::sim::hooked {
namespace {

using reshade::api::addon_event;

// The host's objects as the callbacks take them.
api::device* AsHost(Device& device) {
  return &device;
}
api::command_list* AsHost(CommandList& list) {
  return &list;
}

}  // namespace

std::unique_ptr<Device> CreateDevice(gpu::ComputeContext& gpu) {
  auto device = std::make_unique<Device>(gpu);
  FireEvent<addon_event::init_device>(AsHost(*device));
  return device;
}

// Takes ownership, and the device is destroyed only when the parameter goes out of scope, after
// the event, so callbacks can still release their own objects through it.
void DestroyDevice(std::unique_ptr<Device> device) {
  FireEvent<addon_event::destroy_device>(AsHost(*device));
}

bool CreateRootSignature(Device& device, std::span<const api::pipeline_layout_param> params,
                         api::pipeline_layout* out) {
  // The callbacks may replace the count and the pointer; the application's array stays as is.
  std::vector<api::pipeline_layout_param> own(params.begin(), params.end());
  uint32_t count = static_cast<uint32_t>(own.size());
  api::pipeline_layout_param* used = own.data();
  FireEvent<addon_event::create_pipeline_layout>(AsHost(device), count, used);
  // Uses the count and pointer as the callbacks left them. On failure no init event fires, so
  // add-ons hear only of layouts that exist.
  if (!device.create_pipeline_layout(count, used, out)) {
    return false;
  }
  // Reports the parameters the layout was really created from, including a callback's
  // replacements, not the application's originals.
  FireEvent<addon_event::init_pipeline_layout>(
      AsHost(device), count, static_cast<const api::pipeline_layout_param*>(used), *out);
  return true;
}

void DestroyRootSignature(Device& device, api::pipeline_layout layout) {
  FireEvent<addon_event::destroy_pipeline_layout>(AsHost(device), layout);
  device.destroy_pipeline_layout(layout);
}

bool CreateComputePipeline(Device& device, api::pipeline_layout layout,
                           std::span<const uint8_t> code, api::pipeline* out) {
  // A callback that returns true has changed the description in place (the shader's code).
  api::shader_desc shader{code.data(), code.size(), "main", 0, nullptr, nullptr};
  api::pipeline_subobject subobject{api::pipeline_subobject_type::compute_shader, 1, &shader};
  const auto* subobjects = static_cast<const api::pipeline_subobject*>(&subobject);
  // The result is not needed: `subobjects` leads to the local `shader`, so a callback's change
  // reaches the creation below by itself. Replacement code must stay readable until the init event
  // has returned, since that event gets the same description. The application's own bytes are not
  // touched, because only the pointer and size in the local copy change.
  FireEvent<addon_event::create_pipeline>(AsHost(device), layout, uint32_t{1}, subobjects);
  if (!device.create_pipeline(layout, 1, subobjects, out)) {
    return false;
  }
  FireEvent<addon_event::init_pipeline>(AsHost(device), layout, uint32_t{1}, subobjects, *out);
  return true;
}

void DestroyPipeline(Device& device, api::pipeline pipeline) {
  FireEvent<addon_event::destroy_pipeline>(AsHost(device), pipeline);
  device.destroy_pipeline(pipeline);
}

// Unlike layouts and pipelines, a resource gets no event before its creation, so callbacks learn
// of it only once it exists and with the description the application gave.
bool CreateResource(Device& device, const api::resource_desc& desc,
                    const api::subresource_data* initial_data, api::resource_usage initial_state,
                    api::resource* out) {
  if (!device.create_resource(desc, initial_data, initial_state, out, nullptr)) {
    return false;
  }
  FireEvent<addon_event::init_resource>(AsHost(device), desc, initial_data, initial_state, *out);
  return true;
}

void DestroyResource(Device& device, api::resource resource) {
  // Fired while the handle is still live, so a callback can look up the resource's description or
  // drop views it made of it.
  FireEvent<addon_event::destroy_resource>(AsHost(device), resource);
  device.destroy_resource(resource);
}

bool CreateResourceView(Device& device, api::resource resource, api::resource_usage usage,
                        const api::resource_view_desc& desc, api::resource_view* out) {
  if (!device.create_resource_view(resource, usage, desc, out)) {
    return false;
  }
  FireEvent<addon_event::init_resource_view>(AsHost(device), resource, usage, desc, *out);
  return true;
}

void DestroyResourceView(Device& device, api::resource_view view) {
  FireEvent<addon_event::destroy_resource_view>(AsHost(device), view);
  device.destroy_resource_view(view);
}

// A callback that returns true takes the update over, and the device's tables are then left as
// that callback made them. It can call the device's own update_descriptor_tables with altered
// descriptors without recursion, as that method fires no events.
void UpdateDescriptorTables(Device& device, std::span<const api::descriptor_table_update> updates) {
  const auto count = static_cast<uint32_t>(updates.size());
  if (!FireEvent<addon_event::update_descriptor_tables>(AsHost(device), count, updates.data())) {
    device.update_descriptor_tables(count, updates.data());
  }
}

void CopyDescriptorTables(Device& device, std::span<const api::descriptor_table_copy> copies) {
  const auto count = static_cast<uint32_t>(copies.size());
  // The same rule as for updates: true from a callback means the copy is not made here.
  if (!FireEvent<addon_event::copy_descriptor_tables>(AsHost(device), count, copies.data())) {
    device.copy_descriptor_tables(count, copies.data());
  }
}

std::unique_ptr<CommandList> CreateCommandList(Device& device) {
  auto list = std::make_unique<CommandList>(device);
  FireEvent<addon_event::init_command_list>(AsHost(*list));
  return list;
}

void DestroyCommandList(std::unique_ptr<CommandList> list) {
  FireEvent<addon_event::destroy_command_list>(AsHost(*list));
}

// The list is reset before the event, so whatever a callback records in response lands in the
// fresh list and is not wiped by the reset.
void ResetCommandList(CommandList& list) {
  list.Reset();
  FireEvent<addon_event::reset_command_list>(AsHost(list));
}

// The application's bind is recorded before the event, so a callback that binds another pipeline
// in response has the last word for the dispatches that follow.
void BindPipeline(CommandList& list, api::pipeline_stage stages, api::pipeline pipeline) {
  list.bind_pipeline(stages, pipeline);
  FireEvent<addon_event::bind_pipeline>(AsHost(list), stages, pipeline);
}

void BindDescriptorTables(CommandList& list, api::shader_stage stages, api::pipeline_layout layout,
                          uint32_t first, std::span<const api::descriptor_table> tables) {
  const auto count = static_cast<uint32_t>(tables.size());
  list.bind_descriptor_tables(stages, layout, first, count, tables.data());
  FireEvent<addon_event::bind_descriptor_tables>(AsHost(list), stages, layout, first, count,
                                                 tables.data());
}

void PushConstants(CommandList& list, api::shader_stage stages, api::pipeline_layout layout,
                   uint32_t param, uint32_t first, std::span<const uint32_t> values) {
  // Counts 32-bit values, not bytes: a 16-byte block is passed as four values.
  const auto count = static_cast<uint32_t>(values.size());
  list.push_constants(stages, layout, param, first, count, values.data());
  FireEvent<addon_event::push_constants>(AsHost(list), stages, layout, param, first, count,
                                         static_cast<const void*>(values.data()));
}

void PushDescriptors(CommandList& list, api::shader_stage stages, api::pipeline_layout layout,
                     uint32_t param, const api::descriptor_table_update& update) {
  list.push_descriptors(stages, layout, param, update);
  FireEvent<addon_event::push_descriptors>(AsHost(list), stages, layout, param, update);
}

// False means a callback claimed the dispatch and the application's own was not recorded, not that
// something failed. The event comes first so that an add-on can record work ahead of the dispatch
// or in place of it.
bool Dispatch(CommandList& list, uint32_t x, uint32_t y, uint32_t z) {
  if (FireEvent<addon_event::dispatch>(AsHost(list), x, y, z)) {
    return false;
  }
  list.dispatch(x, y, z);
  return true;
}

Presenter CreateSwapchain(Device& device, api::color_space color_space,
                          const platform::OutputDescription& display,
                          std::span<const api::resource> back_buffers) {
  Presenter presenter;
  // The effect runtime keeps a reference to the swap chain. The chain lives on the heap, so its
  // address holds when the Presenter is moved to the caller.
  presenter.swapchain = std::make_unique<Swapchain>(device, color_space, display);
  // Back buffers are set before any event fires, so an init callback can already ask for them.
  presenter.swapchain->SetBackBuffers({back_buffers.begin(), back_buffers.end()});
  presenter.runtime = std::make_unique<EffectRuntime>(*presenter.swapchain);
  FireEvent<addon_event::init_swapchain>(static_cast<api::swapchain*>(presenter.swapchain.get()),
                                         false);
  FireEvent<addon_event::init_effect_runtime>(
      static_cast<api::effect_runtime*>(presenter.runtime.get()));
  return presenter;
}

// Undoes CreateSwapchain in reverse, runtime before swap chain. Both objects outlive both events,
// as the Presenter passed by value is released only afterwards.
void DestroySwapchain(Presenter presenter) {
  FireEvent<addon_event::destroy_effect_runtime>(
      static_cast<api::effect_runtime*>(presenter.runtime.get()));
  FireEvent<addon_event::destroy_swapchain>(static_cast<api::swapchain*>(presenter.swapchain.get()),
                                            false);
}

// The swap chain object and its runtime stay the same and only the back buffers change, so no
// runtime events fire. The `true` marks both events as a resize. The destroy event must come
// before SetBackBuffers, while the old buffers can still be queried and released, and the init
// event after it.
void ResizeSwapchain(Presenter& presenter, std::span<const api::resource> back_buffers) {
  auto* chain = static_cast<api::swapchain*>(presenter.swapchain.get());
  FireEvent<addon_event::destroy_swapchain>(chain, true);
  presenter.swapchain->SetBackBuffers({back_buffers.begin(), back_buffers.end()});
  FireEvent<addon_event::init_swapchain>(chain, true);
}

void Present(CommandQueue& queue, Presenter& presenter) {
  FireEvent<addon_event::present>(static_cast<api::command_queue*>(&queue),
                                  static_cast<api::swapchain*>(presenter.swapchain.get()),
                                  static_cast<const api::rect*>(nullptr),
                                  static_cast<const api::rect*>(nullptr), uint32_t{0},
                                  static_cast<const api::rect*>(nullptr));
  // The host's effects and overlay draw after the game's frame, and their work runs before the
  // frame is shown.
  FireEvent<addon_event::reshade_present>(
      static_cast<api::effect_runtime*>(presenter.runtime.get()));
  // Flushed after both events, so that work their callbacks put on the queue's immediate command
  // list still belongs to this frame.
  queue.flush_immediate_command_list();
  // Advanced last: until here the current back buffer index names the frame being presented, which
  // is the one the callbacks above have to see.
  presenter.swapchain->AdvanceBackBuffer();
}

}  // namespace luxara::sim::hooked
