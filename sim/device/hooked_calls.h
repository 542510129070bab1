// The application's D3D12 calls as the host hooks them: each does what the device, command list,
// queue or swap chain does for it, with the host's events fired around it exactly where the
// host fires them, to every add-on registered with the simulation host.
//
// - create_* before the object exists (a true result means the add-on changed or replaced the
//   description, and the changed one is used), init_* after it exists, destroy_* before it goes;
//   create_pipeline and init_pipeline come on the calling thread, one right after the other.
// - Binds, root constants and pushed descriptors: the event follows the recorded command, so
//   what a handler records lands after the application's command.
// - dispatch: the event comes first; a true result skips the command.
// - update_descriptor_tables and copy_descriptor_tables: a true result skips the update.
// - present, then reshade_present with the swap chain's effect runtime, then the frame is shown.
//
// The calls made by add-ons through the host's objects fire nothing, as on the host.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "sim/device/command_list.h"
#include "sim/device/command_queue.h"
#include "sim/device/device.h"
#include "sim/device/effect_runtime.h"
#include "sim/device/swapchain.h"

namespace luxara::sim::hooked {

// ---- the device and what lives on it
std::unique_ptr<Device> CreateDevice(gpu::ComputeContext& gpu);
void DestroyDevice(std::unique_ptr<Device> device);

bool CreateRootSignature(Device& device, std::span<const api::pipeline_layout_param> params,
                         api::pipeline_layout* out);
void DestroyRootSignature(Device& device, api::pipeline_layout layout);

bool CreateComputePipeline(Device& device, api::pipeline_layout layout,
                           std::span<const uint8_t> code, api::pipeline* out);
void DestroyPipeline(Device& device, api::pipeline pipeline);

bool CreateResource(Device& device, const api::resource_desc& desc,
                    const api::subresource_data* initial_data, api::resource_usage initial_state,
                    api::resource* out);
void DestroyResource(Device& device, api::resource resource);
bool CreateResourceView(Device& device, api::resource resource, api::resource_usage usage,
                        const api::resource_view_desc& desc, api::resource_view* out);
void DestroyResourceView(Device& device, api::resource_view view);

void UpdateDescriptorTables(Device& device, std::span<const api::descriptor_table_update> updates);
void CopyDescriptorTables(Device& device, std::span<const api::descriptor_table_copy> copies);

// ---- command lists
std::unique_ptr<CommandList> CreateCommandList(Device& device);
void DestroyCommandList(std::unique_ptr<CommandList> list);
void ResetCommandList(CommandList& list);

void BindPipeline(CommandList& list, api::pipeline_stage stages, api::pipeline pipeline);
void BindDescriptorTables(CommandList& list, api::shader_stage stages, api::pipeline_layout layout,
                          uint32_t first, std::span<const api::descriptor_table> tables);
void PushConstants(CommandList& list, api::shader_stage stages, api::pipeline_layout layout,
                   uint32_t param, uint32_t first, std::span<const uint32_t> values);
void PushDescriptors(CommandList& list, api::shader_stage stages, api::pipeline_layout layout,
                     uint32_t param, const api::descriptor_table_update& update);
// False when an add-on skipped it.
bool Dispatch(CommandList& list, uint32_t x, uint32_t y, uint32_t z);

// ---- the swap chain
// The swap chain and its effect runtime, initialised (init_swapchain, init_effect_runtime).
struct Presenter {
  std::unique_ptr<Swapchain> swapchain;
  std::unique_ptr<EffectRuntime> runtime;
};
Presenter CreateSwapchain(Device& device, api::color_space color_space,
                          const platform::OutputDescription& display,
                          std::span<const api::resource> back_buffers);
void DestroySwapchain(Presenter presenter);
// ResizeBuffers: destroy_swapchain and init_swapchain, both with resize set, around the swap
// chain taking its new back buffers.
void ResizeSwapchain(Presenter& presenter, std::span<const api::resource> back_buffers);
// present and reshade_present, then the next back buffer becomes current.
void Present(CommandQueue& queue, Presenter& presenter);

}  // namespace luxara::sim::hooked
