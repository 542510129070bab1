// The swap-chain utility: how bright the display behind a swap chain can go.
#pragma once

#include <optional>

#include "host/api.h"
#include "platform/display.h"

namespace luxara::utils::swapchain {

// The description of the output that shows `swapchain`, or nothing (with an error logged naming
// the step that failed).
std::optional<platform::OutputDescription> GetDirectXOutputDesc1(
    reshade::api::swapchain* swapchain);

// The display's peak luminance in nits while it runs in an HDR colour space (PQ BT.2020 or
// linear scRGB), else nothing. Only DXGI-based APIs (D3D10, 11 and 12) have an answer; any other
// gives nothing without a log line.
std::optional<float> GetPeakNits(reshade::api::swapchain* swapchain);

}  // namespace luxara::utils::swapchain
