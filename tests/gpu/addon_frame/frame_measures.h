// What the end-to-end tests read off a presented frame: the luminance of a patch, the frame's
// brightest pixel, and the UI text's pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/game/game.h"

namespace luxara::tests {

// BT.2020 luminance in nits of the pixel at (x, y).
double LuminanceAt(const sim::game::PresentedFrame& frame, uint32_t x, uint32_t y);
// Mean luminance of the 3 x 3 pixels around a point given in texture coordinates.
double PatchLuminance(const sim::game::PresentedFrame& frame, const float centre[2]);
double BrightestLuminance(const sim::game::PresentedFrame& frame);

// A pixel of the UI layer that is fully covered by the UI's text, and the luminance its colour
// has at 1 nit of UI brightness (the text colour, linearised with the output gamma, in BT.709).
struct UiTextPixel {
  uint32_t x;
  uint32_t y;
  double luminance_per_ui_nit;
};
std::vector<UiTextPixel> UiTextPixels(uint32_t width, uint32_t height, double output_gamma);

}  // namespace luxara::tests
