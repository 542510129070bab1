// The heat map's colour for a luminance on the CPU: the ramp of heat_ramp.h over log10 nits from
// 0.1 to 10000, rounded to 8-bit sRGB codes, exactly as the analysis view draws it on the GPU.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace luxara::shaders {

inline constexpr double kHeatLowLog10 = -1.0;  // 0.1 nits
inline constexpr double kHeatHighLog10 = 4.0;  // 10000 nits

inline std::array<uint8_t, 3> HeatColour(double log10_nits) {
  static constexpr std::array<std::array<double, 3>, 6> kStops = {{
#define LUXARA_HEAT_STOP(r, g, b) {r, g, b},
#include "shaders/heat_ramp.h"
#undef LUXARA_HEAT_STOP
  }};
  constexpr double kSpans = kStops.size() - 1;
  const double t =
      std::clamp((log10_nits - kHeatLowLog10) / (kHeatHighLog10 - kHeatLowLog10) * kSpans, 0.0,
                 static_cast<double>(kStops.size() - 1));
  const size_t i = std::min(static_cast<size_t>(t), kStops.size() - 2);
  const double f = t - static_cast<double>(i);
  std::array<uint8_t, 3> c{};
  for (size_t k = 0; k < 3; ++k) {
    c[k] = static_cast<uint8_t>(
        std::lround(255.0 * (kStops[i][k] + (kStops[i + 1][k] - kStops[i][k]) * f)));
  }
  return c;
}

}  // namespace luxara::shaders
