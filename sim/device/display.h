// The simulated display: what the output that shows the swap chain reports about itself. The
// simulation's options choose it; the swap chain hands it to the add-on through its native
// output description.
#pragma once

#include <cstdint>

#include "platform/display.h"

namespace luxara::sim {

// DXGI's numbers for the output colour spaces a display can run in.
inline constexpr uint32_t kDxgiColorSpaceSrgb = 0;
inline constexpr uint32_t kDxgiColorSpaceScRgb = 1;
inline constexpr uint32_t kDxgiColorSpaceHdr10 = 12;

// An output in `dxgi_color_space` whose brightest small highlight reaches `peak_nits`, with the
// primaries and white point of that colour space.
platform::OutputDescription MakeDisplay(uint32_t dxgi_color_space, float peak_nits);

}  // namespace luxara::sim
