// The swap-chain utility: how bright the display behind a swap chain can go and, while
// attached, which render targets each command list has bound, which effect runtimes each device
// has and what its back buffer looks like, and frame pacing on present.
//
// Device and command-list records are host private data in the process heap, so that whichever
// add-on copy owns the utility may free what another made.
#pragma once

#include <cstdint>
#include <optional>

#include "host/api.h"
#include "host/resource.h"
#include "platform/display.h"
#include "platform/platform.h"
#include "utils/shared_containers.h"

namespace luxara::utils::swapchain {

// The description of the output that shows `swapchain`, or nothing (with an error logged naming
// the step that failed).
std::optional<platform::OutputDescription> GetDirectXOutputDesc1(
    reshade::api::swapchain* swapchain);

// The display's peak luminance in nits while it runs in an HDR colour space (PQ BT.2020 or
// linear scRGB), else nothing. Only DXGI-based APIs (D3D10, 11 and 12) have an answer; any other
// gives nothing without a log line.
std::optional<float> GetPeakNits(reshade::api::swapchain* swapchain);

struct SwapchainDeviceData {
  // Guards the members below.
  platform::RwLock lock;
  SharedSet<reshade::api::effect_runtime*> runtimes;
  reshade::api::resource_desc back_buffer_desc{};
  // Given to new effect runtimes; 0 until set.
  reshade::api::color_space color_space{};
};

// Touched only from the thread recording the command list: no lock.
struct SwapchainState {
  SharedVector<reshade::api::resource_view> render_targets;
  reshade::api::resource_view depth_stencil{0};
  bool changed = true;
  uint8_t render_pass_depth = 0;
};

// 1 attaches, 0 detaches; the module stays attached while any attach is not yet undone. Each
// attach also attaches the resource utility, and each detach detaches it.
void Use(uint32_t reason);

// The records, or null.
SwapchainDeviceData* GetDeviceData(reshade::api::device* device);
SwapchainState* GetSwapchainState(reshade::api::command_list* cmd_list);

// The frame-pacing target in frames per second; 0 (the default) turns pacing off.
void SetTargetFrameRate(float frames_per_second);

// Host event handlers.
void OnInitDevice(reshade::api::device* device);
void OnDestroyDevice(reshade::api::device* device);
void OnInitSwapchain(reshade::api::swapchain* swapchain, bool resize);
void OnDestroySwapchain(reshade::api::swapchain* swapchain, bool resize);
void OnInitEffectRuntime(reshade::api::effect_runtime* runtime);
void OnDestroyEffectRuntime(reshade::api::effect_runtime* runtime);
void OnInitCommandList(reshade::api::command_list* cmd_list);
void OnDestroyCommandList(reshade::api::command_list* cmd_list);
void OnBindRenderTargetsAndDepthStencil(reshade::api::command_list* cmd_list, uint32_t count,
                                        const reshade::api::resource_view* rtvs,
                                        reshade::api::resource_view dsv);
void OnBeginRenderPass(reshade::api::command_list* cmd_list, uint32_t count,
                       const reshade::api::render_pass_render_target_desc* rts,
                       const reshade::api::render_pass_depth_stencil_desc* ds);
void OnEndRenderPass(reshade::api::command_list* cmd_list);
void OnPresent(reshade::api::command_queue* queue, reshade::api::swapchain* swapchain,
               const reshade::api::rect* source_rect, const reshade::api::rect* dest_rect,
               uint32_t dirty_rect_count, const reshade::api::rect* dirty_rects);

}  // namespace luxara::utils::swapchain
