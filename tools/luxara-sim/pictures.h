// The pictures luxara-sim writes of a presented frame:
// - the frame itself as a 16-bit PNG in PQ BT.2020 with a cICP chunk (primaries 9, transfer 16,
//   matrix 0, full range), which HDR-capable viewers show as HDR;
// - a preview of it for an SDR screen, 8 bits: an HDR frame in BT.709, exposed so 203 nits (HDR
//   reference white) is SDR white, extended-Reinhard tone mapped with its white point at the
//   frame's brightest pixel (at least 1000 nits), sRGB encoded; an SDR frame as the SDR display
//   shows it, 100 nits white and gamma 2.2, which is its back buffer's own signal;
// - a luminance heat map: BT.2020 luminance on a log scale from 0.1 to 10000 nits, one colour per
//   decade, with the legend drawn along the bottom.
// Each picture is written to a temporary name and renamed once complete, so a failed run leaves
// no partial picture behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/game/game.h"

namespace luxara::sim_tool {

// The display the frame was made for, which its preview imitates.
enum class PreviewDisplay { kHdr, kSdr };

bool WriteHdrPng(const sim::game::PresentedFrame& frame, const std::string& path,
                 std::string& error);
bool WritePreviewPng(const sim::game::PresentedFrame& frame, PreviewDisplay display,
                     const std::string& path, std::string& error);
bool WriteHeatMapPng(const sim::game::PresentedFrame& frame, const std::string& path,
                     std::string& error);

// The SDR preview's 8-bit RGB samples, rows top to bottom.
std::vector<uint8_t> PreviewRgb(const sim::game::PresentedFrame& frame, PreviewDisplay display);
// An 8-bit RGB picture, written the same way.
bool WriteRgbPng(const std::string& path, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& rgb, std::string& error);
// White text into an 8-bit RGB picture, each font pixel `scale` pixels wide, clipped.
void DrawLabel(std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, int x, int y,
               const char* text, int scale);

// The brightest and the mean BT.2020 luminance of the frame, in nits.
double PeakLuminance(const sim::game::PresentedFrame& frame);
double AverageLuminance(const sim::game::PresentedFrame& frame);

}  // namespace luxara::sim_tool
