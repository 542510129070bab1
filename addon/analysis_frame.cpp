#include "addon/analysis_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace luxara::mod::analysis {
namespace {

// DXGI_FORMAT numbers of the two HDR back-buffer formats.
constexpr uint32_t kDxgiR16G16B16A16Float = 10;
constexpr uint32_t kDxgiR10G10B10A2Unorm = 24;

float FloatOf(uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

}  // namespace

size_t FiguresBufferBytes(uint32_t width, uint32_t height) {
  const size_t groups = size_t{ReduceGroups(width)} * ReduceGroups(height);
  return (kHistogramBins + groups * kGroupSlotWords) * sizeof(uint32_t);
}

Figures SumFigures(const uint32_t* words, uint32_t width, uint32_t height) {
  Figures figures;
  std::copy(words, words + kHistogramBins, figures.histogram.begin());
  const size_t groups = size_t{ReduceGroups(width)} * ReduceGroups(height);
  double sum_brightest = 0.0;
  double sum_luminance = 0.0;
  uint64_t above = 0;
  for (size_t g = 0; g < groups; ++g) {
    const uint32_t* slot = words + kHistogramBins + g * kGroupSlotWords;
    figures.max_cll = std::max(figures.max_cll, static_cast<double>(FloatOf(slot[0])));
    sum_brightest += FloatOf(slot[1]);
    sum_luminance += FloatOf(slot[2]);
    above += slot[3];
  }
  const double pixels = static_cast<double>(width) * height;
  if (pixels > 0.0) {
    figures.max_fall = sum_brightest / pixels;
    figures.average_luminance = sum_luminance / pixels;
    figures.above_peak_percent = 100.0 * static_cast<double>(above) / pixels;
  }
  return figures;
}

std::optional<Encoding> EncodingOf(reshade::api::color_space space, reshade::api::format format) {
  const auto dxgi = static_cast<uint32_t>(format);
  if (space == reshade::api::color_space::hdr10_st2084 && dxgi == kDxgiR10G10B10A2Unorm) {
    return Encoding::kPq;
  }
  if (space == reshade::api::color_space::extended_srgb_linear && dxgi == kDxgiR16G16B16A16Float) {
    return Encoding::kScRgb;
  }
  return std::nullopt;
}

std::array<uint8_t, 3> HeatColour(double log10_nits) {
  static constexpr std::array<std::array<double, 3>, 7> kStops = {{{0, 0, 0},
                                                                   {0.1, 0.2, 1.0},
                                                                   {0.0, 0.9, 1.0},
                                                                   {0.1, 0.9, 0.2},
                                                                   {1.0, 0.95, 0.1},
                                                                   {1.0, 0.15, 0.05},
                                                                   {1.0, 1.0, 1.0}}};
  const double t = std::clamp((log10_nits - kLowLog10) / (kHighLog10 - kLowLog10) * 5.0, 0.0, 6.0);
  const size_t i = std::min(static_cast<size_t>(t), kStops.size() - 2);
  const double f = t - static_cast<double>(i);
  std::array<uint8_t, 3> c{};
  for (size_t k = 0; k < 3; ++k) {
    c[k] = static_cast<uint8_t>(
        std::lround(255.0 * (kStops[i][k] + (kStops[i + 1][k] - kStops[i][k]) * f)));
  }
  return c;
}

}  // namespace luxara::mod::analysis
