// The transfer functions and the colour conversion the game's output and its pictures need,
// in double precision: PQ (SMPTE ST 2084), the SDR display gamma, BT.709 to BT.2020.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace luxara::sim::game {

// What an SDR swap chain's 1.0 shows, and the gamma of an SDR display.
inline constexpr double kSdrWhiteNits = 100.0;
inline constexpr double kSdrDisplayGamma = 2.2;
// With an SDR swap chain the game builds its LUT for this peak, so that white lands near 1.0.
inline constexpr float kSdrLutPeakNits = 300.0f;

namespace pq {
inline constexpr double kM1 = 2610.0 / 16384.0;
inline constexpr double kM2 = 2523.0 / 4096.0 * 128.0;
inline constexpr double kC1 = 3424.0 / 4096.0;
inline constexpr double kC2 = 2413.0 / 4096.0 * 32.0;
inline constexpr double kC3 = 2392.0 / 4096.0 * 32.0;
}  // namespace pq

inline double PqToNits(double signal) {
  const double e = std::pow(std::clamp(signal, 0.0, 1.0), 1.0 / pq::kM2);
  return 10000.0 * std::pow(std::max(e - pq::kC1, 0.0) / (pq::kC2 - pq::kC3 * e), 1.0 / pq::kM1);
}

inline double NitsToPq(double nits) {
  const double y = std::pow(std::clamp(nits / 10000.0, 0.0, 1.0), pq::kM1);
  return std::pow((pq::kC1 + pq::kC2 * y) / (1.0 + pq::kC3 * y), pq::kM2);
}

// BT.709 to BT.2020 primaries (ITU-R BT.2087), both linear.
inline std::array<double, 3> Bt709ToBt2020(const std::array<double, 3>& c) {
  return {0.627403896 * c[0] + 0.329283039 * c[1] + 0.043313065 * c[2],
          0.069097289 * c[0] + 0.919540395 * c[1] + 0.011362316 * c[2],
          0.016391439 * c[0] + 0.088013308 * c[1] + 0.895595253 * c[2]};
}

inline std::array<double, 3> Bt2020ToBt709(const std::array<double, 3>& c) {
  return {1.660491002 * c[0] - 0.587641139 * c[1] - 0.072849863 * c[2],
          -0.124550475 * c[0] + 1.132899897 * c[1] - 0.008349422 * c[2],
          -0.018150763 * c[0] - 0.100578898 * c[1] + 1.118729661 * c[2]};
}

// Luminance of linear BT.2020.
inline double LuminanceBt2020(const std::array<double, 3>& c) {
  return 0.2627 * c[0] + 0.6780 * c[1] + 0.0593 * c[2];
}

}  // namespace luxara::sim::game
