// The HDR analysis on the CPU side: what the reduction program leaves in its buffer and how it
// adds up to the frame's figures, and which back buffers the programs can read. The numbers here
// and in shaders/analysis_common.hlsli are the same and must stay so.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/api.h"
#include "shaders/heat_colour.h"

namespace luxara::starbolt::analysis {

inline constexpr uint32_t kHistogramBins = 64;
// The histogram's and the heat map's axis: log10 of nits.
inline constexpr double kLowLog10 = shaders::kHeatLowLog10;    // 0.1 nits
inline constexpr double kHighLog10 = shaders::kHeatHighLog10;  // 10000 nits
// The reduction's tile: one thread walks 16 x 16 pixels; its groups are 8 x 8 threads.
inline constexpr uint32_t kReduceTileSize = 16;
inline constexpr uint32_t kReduceThreadsPerSide = 8;
inline constexpr uint32_t kViewGroupSize = 8;
// After the bins, the pixel under the cursor: its BT.2020 nits (three floats) and 1 once the
// reduction found it.
inline constexpr uint32_t kCursorWords = 4;
// No cursor over the frame.
inline constexpr uint32_t kNoCursor = 0xFFFFFFFFu;
// Words of one tile's slot: brightest channel, sum of brightest channels, sum of luminance
// (three floats), pixels above peak.
inline constexpr uint32_t kTileSlotWords = 4;

// How a back buffer holds light, as the programs decode it.
enum class Encoding : uint32_t { kPq = 0, kScRgb = 1 };

// The AnalysisView row's options.
enum class View : uint32_t { kOff = 0, kHeatMap = 1, kAbovePeak = 2 };

// The programs' root constants (AnalysisParams in the HLSL).
struct Params {
  uint32_t width;
  uint32_t height;
  uint32_t encoding;
  uint32_t view;
  float peak_nits;
  uint32_t tiles_x;
  uint32_t cursor_x;  // kNoCursor when the host reports no cursor over the frame
  uint32_t cursor_y;
};
static_assert(sizeof(Params) == 32);

struct Figures {
  uint64_t frame = 0;              // the present the figures were taken at
  double max_cll = 0.0;            // nits: the brightest channel of the brightest pixel
  double max_fall = 0.0;           // nits: the frame's average of each pixel's brightest channel
  double average_luminance = 0.0;  // nits
  double above_peak_percent = 0.0;
  std::optional<double> cursor_nits;  // luminance of the pixel under the cursor
  std::array<uint32_t, kHistogramBins> histogram{};
};

// Tiles of the reduction along a side of `size` pixels.
inline uint32_t ReduceTiles(uint32_t size) {
  return (size + kReduceTileSize - 1) / kReduceTileSize;
}

// Thread groups of the reduction's dispatch along that side.
inline uint32_t ReduceDispatchGroups(uint32_t size) {
  return (ReduceTiles(size) + kReduceThreadsPerSide - 1) / kReduceThreadsPerSide;
}

// Bytes of the reduction's buffer for a back buffer of this size.
size_t FiguresBufferBytes(uint32_t width, uint32_t height);

// The figures from the reduction's buffer (`words`, FiguresBufferBytes long).
Figures SumFigures(const uint32_t* words, uint32_t width, uint32_t height);

// The encoding of a back buffer with this colour space and DXGI format, nothing when the
// programs cannot read it (SDR, HLG, or a format they do not know).
std::optional<Encoding> EncodingOf(reshade::api::color_space space, reshade::api::format format);

}  // namespace luxara::starbolt::analysis
