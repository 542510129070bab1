/*
 * Turns the words the reduction leaves in its buffer into one frame's figures, and decides which
 * back buffers the programs can decode. The buffer size and the summing rely on the same order:
 * histogram bins, cursor words, then a slot per tile, with partial tiles rounded up.
 */
#include "addon/analysis_frame.h"

#include <algorithm>
#include <cstring>

namespace luxara::starbolt::analysis {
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
  // Widened before multiplying, so the product is not cut to 32 bits. For 1920 x 1080: 120 x 68 =
  // 8160 tiles, so 8160 * 4 + 68 words, or 130832 bytes.
  const size_t groups = size_t{ReduceTiles(width)} * ReduceTiles(height);
  return (kHistogramBins + kCursorWords + groups * kTileSlotWords) * sizeof(uint32_t);
}

Figures SumFigures(const uint32_t* words, uint32_t width, uint32_t height) {
  Figures figures;
  std::copy(words, words + kHistogramBins, figures.histogram.begin());
  const size_t groups = size_t{ReduceTiles(width)} * ReduceTiles(height);
  double sum_brightest = 0.0;
  double sum_luminance = 0.0;
  uint64_t above = 0;
  for (size_t g = 0; g < groups; ++g) {
    const uint32_t* slot = words + kHistogramBins + kCursorWords + g * kTileSlotWords;
    figures.max_cll = std::max(figures.max_cll, static_cast<double>(FloatOf(slot[0])));
    sum_brightest += FloatOf(slot[1]);
    sum_luminance += FloatOf(slot[2]);
    above += slot[3];
  }
  const uint32_t* cursor = words + kHistogramBins;
  // Without the found flag the optional stays empty, which differs from a pixel measured at 0
  // nits.
  if (cursor[3] != 0) {
    figures.cursor_nits =
        0.2627 * FloatOf(cursor[0]) + 0.6780 * FloatOf(cursor[1]) + 0.0593 * FloatOf(cursor[2]);
  }
  const double pixels = static_cast<double>(width) * height;
  // An empty frame keeps the zero defaults instead of dividing by zero.
  if (pixels > 0.0) {
    figures.max_fall = sum_brightest / pixels;
    figures.average_luminance = sum_luminance / pixels;
    figures.above_peak_percent = 100.0 * static_cast<double>(above) / pixels;
  }
  return figures;
}

std::optional<Encoding> EncodingOf(reshade::api::color_space space, reshade::api::format format) {
  const auto dxgi = static_cast<uint32_t>(format);
  // Colour space and format must both match; either alone does not settle the encoding.
  if (space == reshade::api::color_space::hdr10_st2084 && dxgi == kDxgiR10G10B10A2Unorm) {
    return Encoding::kPq;
  }
  if (space == reshade::api::color_space::extended_srgb_linear && dxgi == kDxgiR16G16B16A16Float) {
    return Encoding::kScRgb;
  }
  return std::nullopt;
}

}  // namespace luxara::starbolt::analysis
