// The HDR analysis on the game's device: the two analysis programs and what they need, created
// when the game's swap chain is initialised and released when it goes (or when the add-on
// detaches). At each present, while the panel's section is open or a view is on, it copies the
// back buffer into a texture of its own, reduces that to the figures (section open) and draws
// the chosen view, which it copies back; the figures come back two presents later from a ring of
// buffers, so the CPU never waits for the GPU.
#pragma once

#include <optional>
#include <string>

#include "addon/analysis_frame.h"
#include "host/api.h"

namespace luxara::mod::analysis {

// The AnalysisView row's value (a View), bound by the setting table.
extern float viewSetting;

void OnInitSwapchain(reshade::api::swapchain* swapchain, bool resize);
void OnDestroySwapchain(reshade::api::swapchain* swapchain, bool resize);
void OnPresent(reshade::api::command_queue* queue, reshade::api::swapchain* swapchain,
               const reshade::api::rect* source_rect, const reshade::api::rect* dest_rect,
               uint32_t dirty_rect_count, const reshade::api::rect* dirty_rects);
// Makes the analysis's state; at attach, before its handlers are registered.
void Attach();
// Releases everything made on the game's device; at detach, once its handlers are gone.
void Release();
// Drops the state; at detach, after the overlay that reads the figures is gone.
void Detach();

// The panel drew the section this frame, with the host's cursor at this position of the
// overlay (the back buffer's pixels; negative when the host has none): the next present reduces
// the frame and reads the pixel under the cursor.
void NoteSectionShown(float cursor_x, float cursor_y);
// The figures read back last; nothing before the first.
std::optional<Figures> LatestFigures();
// Why the analysis cannot run on the game's swap chain, empty while it can (or before one).
std::string UnavailableReason();

}  // namespace luxara::mod::analysis
