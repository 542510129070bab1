/*
 * Measures luminance on a presented frame, stored as rows of three floats per pixel, and picks out
 * the UI layer's text pixels. The patch mean and the frame's peak both go through the single-pixel
 * reader, so indexing and weighting live in one place. Coordinates are not range-checked there, so
 * callers must stay inside the frame.
 */
#include "tests/gpu/addon_frame/frame_measures.h"

#include <algorithm>
#include <cmath>

#include "sim/game/textures.h"
#include "sim/game/transfer.h"

namespace luxara::tests {

namespace game = sim::game;

double LuminanceAt(const game::PresentedFrame& frame, uint32_t x, uint32_t y) {
  const size_t i = (size_t{y} * frame.width + x) * 3;
  return game::LuminanceBt2020({frame.nits[i], frame.nits[i + 1], frame.nits[i + 2]});
}

double PatchLuminance(const game::PresentedFrame& frame, const float centre[2]) {
  // The cast truncates: 0.5 of a width of 1920 gives column 960. The centre must lie at least one
  // pixel inside every edge, because the coordinates are unsigned and the 3 x 3 block is not
  // clipped.
  const auto cx = static_cast<uint32_t>(centre[0] * static_cast<float>(frame.width));
  const auto cy = static_cast<uint32_t>(centre[1] * static_cast<float>(frame.height));
  double sum = 0.0;
  for (uint32_t y = cy - 1; y <= cy + 1; ++y) {
    for (uint32_t x = cx - 1; x <= cx + 1; ++x) {
      sum += LuminanceAt(frame, x, y);
    }
  }
  return sum / 9.0;
}

double BrightestLuminance(const game::PresentedFrame& frame) {
  double peak = 0.0;
  for (uint32_t y = 0; y < frame.height; ++y) {
    for (uint32_t x = 0; x < frame.width; ++x) {
      peak = std::max(peak, LuminanceAt(frame, x, y));
    }
  }
  return peak;
}

std::vector<UiTextPixel> UiTextPixels(uint32_t width, uint32_t height, double output_gamma) {
  const game::Picture ui = game::MakeUiLayer(width, height);
  std::vector<UiTextPixel> pixels;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const float* texel = &ui.rgba[(size_t{y} * width + x) * 4];
      // The text is the UI's only opaque, near-white colour.
      if (texel[3] == 1.0f && texel[0] > 0.9f && texel[1] > 0.9f && texel[2] > 0.9f) {
        // The weights below apply to linear light, so the encoded texel is raised to the gamma
        // first.
        const double r = std::pow(texel[0], output_gamma);
        const double g = std::pow(texel[1], output_gamma);
        const double b = std::pow(texel[2], output_gamma);
        pixels.push_back({x, y, 0.2126 * r + 0.7152 * g + 0.0722 * b});
      }
    }
  }
  return pixels;
}

}  // namespace luxara::tests
