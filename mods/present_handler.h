// The constant-injection module's work at every present: refresh the D3D12 constant buffer that
// carries the block when it is delivered that way, and, when asked, push the block once more on
// the queue's immediate command list.
#pragma once

#include <cstdint>

#include "host/api.h"

namespace luxara::mods::shader {

void OnPresent(reshade::api::command_queue* queue, reshade::api::swapchain* swapchain,
               const reshade::api::rect* source_rect, const reshade::api::rect* dest_rect,
               uint32_t dirty_rect_count, const reshade::api::rect* dirty_rects);

}  // namespace luxara::mods::shader
