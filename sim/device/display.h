// The simulated display: what the output that shows the swap chain reports about itself. The
// simulation's options choose it; the swap chain hands it to the add-on through its native
// output description.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/display.h"

namespace luxara::sim {

// DXGI's numbers for the output colour spaces a display can run in.
inline constexpr uint32_t kDxgiColorSpaceSrgb = 0;
inline constexpr uint32_t kDxgiColorSpaceScRgb = 1;
inline constexpr uint32_t kDxgiColorSpaceHdr10 = 12;

// The colour space of a display named on the simulation's command line: "hdr10", "scrgb" or
// "sdr". Nothing for any other name.
std::optional<uint32_t> DisplayColorSpaceByName(std::string_view name);

// An output in `dxgi_color_space` whose brightest small highlight reaches `peak_nits`, with the
// primaries and white point of that colour space.
platform::OutputDescription MakeDisplay(uint32_t dxgi_color_space, float peak_nits);

}  // namespace luxara::sim
