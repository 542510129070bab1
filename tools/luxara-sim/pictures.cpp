/*
 * Turns presented frames, held as three nits values per pixel, into PNG files and luminance
 * figures. The HDR picture keeps the light as 16-bit PQ samples, the preview squeezes it into
 * 8-bit sRGB or shows it as an SDR display would, and the heat map colours each pixel by the
 * logarithm of its luminance above a labelled legend. Each picture is first built as a tightly
 * packed RGB buffer, top row first, and then goes through the same WritePng, which reports failure
 * through its result and `error`.
 */
#include "tools/luxara-sim/pictures.h"

#include <png.h>
#include <stb_easy_font.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "shaders/heat_colour.h"
#include "sim/game/transfer.h"

namespace luxara::sim_tool {
namespace {

namespace game = sim::game;

// Luminance is divided by this before the preview's curve, so this many nits enter the curve as
// 1.0.
constexpr double kPreviewWhiteNits = 203.0;
// Lower limit for the peak the preview is scaled to. Frames with dimmer peaks share one curve, so
// a dark frame is not brightened and such previews stay comparable.
constexpr double kPreviewMinPeakNits = 1000.0;
// Both ends come from the header that supplies HeatColour, so the legend spans the range defined
// there.
constexpr double kHeatMapLowLog10 = shaders::kHeatLowLog10;
constexpr double kHeatMapHighLog10 = shaders::kHeatHighLog10;
using shaders::HeatColour;
// Holds a gap of 4 rows, the 16-row colour bar, another gap of 4 and 16 rows for the labels;
// WriteHeatMapPng places them by these offsets.
constexpr int kLegendHeight = 40;

// cICP: BT.2020 primaries (9), PQ transfer (16), RGB (matrix 0), full range.
constexpr png_byte kCicp[4] = {9, 16, 0, 1};

// Owns the libpng structures and the file, and releases them on success and failure alike. The
// members may still be null when creation stopped halfway.
struct PngFile {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  ~PngFile() {
    png_destroy_write_struct(&png, &info);
    if (file != nullptr) {
      std::fclose(file);
    }
  }
};

// Writes rows of `channels` samples of `bit_depth` bits through libpng, to a temporary file
// renamed to `path` when complete.
bool WritePng(const std::string& path, uint32_t width, uint32_t height, int bit_depth,
              const std::vector<uint8_t>& samples, bool cicp, std::string& error) {
  // `samples` must hold width * height * 3 values of `bit_depth` / 8 bytes, high byte first at 16
  // bits. Working on a second name leaves an earlier picture at `path` intact until the new one is
  // complete.
  const std::string partial = path + ".partial";
  // Set only after the last libpng write, so when libpng jumps back on an error this is still
  // false.
  bool written = false;
  {
    // The inner scope closes the file before it is renamed or removed, which Windows would refuse
    // for an open file.
    PngFile out;
    out.file = std::fopen(partial.c_str(), "wb");
    out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    out.info = out.png != nullptr ? png_create_info_struct(out.png) : nullptr;
    // With no error handlers given, libpng reports a failure by jumping back to this setjmp, which
    // then returns nonzero and skips the writing.
    if (out.file != nullptr && out.info != nullptr && setjmp(png_jmpbuf(out.png)) == 0) {
      png_init_io(out.png, out.file);
      png_set_IHDR(out.png, out.info, width, height, bit_depth, PNG_COLOR_TYPE_RGB,
                   PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
      png_write_info(out.png, out.info);
      if (cicp) {
        // Before the image data, as the chunk's definition asks.
        png_write_chunk(out.png, reinterpret_cast<png_const_bytep>("cICP"), kCicp, sizeof(kCicp));
      }
      // Bytes per row: a 1920-pixel row takes 5760 at 8 bits and 11520 at 16 bits.
      const size_t row = size_t{width} * 3 * (bit_depth / 8);
      for (uint32_t y = 0; y < height; ++y) {
        png_write_row(out.png, samples.data() + y * row);
      }
      png_write_end(out.png, nullptr);
      // Pushes out buffered data while a failure, such as a full disk, can still be noticed; the
      // destructor does not look at the result of fclose.
      written = std::fflush(out.file) == 0;
    }
  }
  std::error_code ignored;
  if (!written) {
    std::filesystem::remove(partial, ignored);
    error = "cannot write " + path;
    return false;
  }
  // Replaces an existing picture. Despite its name the error code is read here, as it decides
  // whether the rename worked.
  std::filesystem::rename(partial, path, ignored);
  if (ignored) {
    std::filesystem::remove(partial, ignored);
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// `i` counts pixels, not samples, and must be below nits.size() / 3.
std::array<double, 3> NitsAt(const game::PresentedFrame& frame, size_t i) {
  return {frame.nits[i * 3], frame.nits[i * 3 + 1], frame.nits[i * 3 + 2]};
}

// Clamping first also keeps negative values, which colours outside BT.709 produce, away from pow.
// Linear 0.5 comes out at about 0.735.
double SrgbEncode(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// Does no bounds check, so callers must keep x and y inside the picture. At width 1920, x = 2 and
// y = 1 start at byte 5766.
void Put(std::vector<uint8_t>& rgb, uint32_t width, int x, int y, std::array<uint8_t, 3> c) {
  std::copy(c.begin(), c.end(), rgb.begin() + (static_cast<size_t>(y) * width + x) * 3);
}

}  // namespace

void DrawLabel(std::vector<uint8_t>& rgb, uint32_t width, uint32_t height, int x, int y,
               const char* text, int scale) {
  // Shared between calls, so labels must not be drawn from two threads at once. At 64 bytes per
  // quad it holds 256 quads; the library leaves out what does not fit.
  static char buffer[16 * 1024];
  const int quads =
      stb_easy_font_print(0, 0, const_cast<char*>(text), nullptr, buffer, sizeof(buffer));
  const auto* v = reinterpret_cast<const float*>(buffer);
  for (int q = 0; q < quads; ++q) {
    // A quad is four vertices of 16 bytes, thus 16 floats apart. Floats 0 and 1 are its top left
    // corner, 8 and 9 the opposite one. At scale 2, a quad from 2 to 3 fills pixels 4 and 5.
    for (int py = static_cast<int>(v[q * 16 + 1]) * scale;
         py < static_cast<int>(v[q * 16 + 9]) * scale; ++py) {
      for (int px = static_cast<int>(v[q * 16]) * scale;
           px < static_cast<int>(v[q * 16 + 8]) * scale; ++px) {
        // Clips pixel by pixel, since Put would write outside the buffer.
        if (x + px >= 0 && x + px < static_cast<int>(width) && y + py >= 0 &&
            y + py < static_cast<int>(height)) {
          Put(rgb, width, x + px, y + py, {255, 255, 255});
        }
      }
    }
  }
}

bool WriteRgbPng(const std::string& path, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& rgb, std::string& error) {
  return WritePng(path, width, height, 8, rgb, false, error);
}

// A plain mean over pixels in linear nits; a frame without pixels gives 0 instead of dividing by
// zero.
double AverageLuminance(const game::PresentedFrame& frame) {
  const size_t count = frame.nits.size() / 3;
  double sum = 0.0;
  for (size_t i = 0; i < count; ++i) {
    sum += game::LuminanceBt2020(NitsAt(frame, i));
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

// The highest luminance of a pixel, not its brightest channel, so a saturated colour counts for
// less than its largest value. An empty frame gives 0.
double PeakLuminance(const game::PresentedFrame& frame) {
  double peak = 0.0;
  for (size_t i = 0; i < frame.nits.size() / 3; ++i) {
    peak = std::max(peak, game::LuminanceBt2020(NitsAt(frame, i)));
  }
  return peak;
}

bool WriteHdrPng(const game::PresentedFrame& frame, const std::string& path, std::string& error) {
  std::vector<uint8_t> samples(frame.nits.size() * 2);
  for (size_t i = 0; i < frame.nits.size(); ++i) {
    // Maps PQ 0 to 1 onto the full 16 bits. The cast relies on NitsToPq staying in that range, as
    // a larger result would wrap around.
    const auto v = static_cast<uint16_t>(std::lround(game::NitsToPq(frame.nits[i]) * 65535.0));
    samples[i * 2] = static_cast<uint8_t>(v >> 8);  // PNG samples are big-endian
    samples[i * 2 + 1] = static_cast<uint8_t>(v);
  }
  return WritePng(path, frame.width, frame.height, 16, samples, true, error);
}

namespace {

std::vector<uint8_t> SdrDisplayRgb(const game::PresentedFrame& frame) {
  std::vector<uint8_t> samples(frame.nits.size());
  for (size_t i = 0; i < frame.nits.size() / 3; ++i) {
    const std::array<double, 3> c709 = game::Bt2020ToBt709(NitsAt(frame, i));
    for (int k = 0; k < 3; ++k) {
      // Light above SDR white clips and negative channels become 0; no tone mapping is applied,
      // unlike in the other preview.
      const double linear = std::clamp(c709[k] / game::kSdrWhiteNits, 0.0, 1.0);
      samples[i * 3 + k] =
          static_cast<uint8_t>(std::lround(255.0 * std::pow(linear, 1.0 / game::kSdrDisplayGamma)));
    }
  }
  return samples;
}

}  // namespace

std::vector<uint8_t> PreviewRgb(const game::PresentedFrame& frame, PreviewDisplay display) {
  if (display == PreviewDisplay::kSdr) {
    return SdrDisplayRgb(frame);
  }
  // The input that the curve maps to exactly 1.0: the frame's peak, or 1000 / 203, about 4.93, for
  // dimmer frames.
  const double white = std::max(PeakLuminance(frame), kPreviewMinPeakNits) / kPreviewWhiteNits;
  std::vector<uint8_t> samples(frame.nits.size());
  for (size_t i = 0; i < frame.nits.size() / 3; ++i) {
    const std::array<double, 3> c709 = game::Bt2020ToBt709(NitsAt(frame, i));
    const double y = std::max(game::LuminanceBt2020(NitsAt(frame, i)) / kPreviewWhiteNits, 0.0);
    // Extended Reinhard on luminance, the colour scaled along.
    const double mapped = y * (1.0 + y / (white * white)) / (1.0 + y);
    // One factor for all three channels keeps their ratios, and black skips the division by zero.
    // With white at 4.93, 203 nits give y = 1 and are mapped to about 0.52.
    const double scale = y > 0.0 ? mapped / y : 0.0;
    for (int k = 0; k < 3; ++k) {
      // A strongly coloured pixel can still have a channel above 1 after scaling; SrgbEncode clips
      // it.
      samples[i * 3 + k] = static_cast<uint8_t>(
          std::lround(255.0 * SrgbEncode(c709[k] / kPreviewWhiteNits * scale)));
    }
  }
  return samples;
}

bool WritePreviewPng(const game::PresentedFrame& frame, PreviewDisplay display,
                     const std::string& path, std::string& error) {
  return WritePng(path, frame.width, frame.height, 8, PreviewRgb(frame, display), false, error);
}

bool WriteHeatMapPng(const game::PresentedFrame& frame, const std::string& path,
                     std::string& error) {
  const uint32_t height = frame.height + kLegendHeight;
  // Filled with black, which stays visible around the legend's bar and labels.
  std::vector<uint8_t> rgb(size_t{frame.width} * height * 3, 0);
  for (size_t i = 0; i < frame.nits.size() / 3; ++i) {
    // The floor keeps the logarithm finite for black pixels: the lowest value passed on is -6.
    const double y = std::max(game::LuminanceBt2020(NitsAt(frame, i)), 1e-6);
    Put(rgb, frame.width, static_cast<int>(i % frame.width), static_cast<int>(i / frame.width),
        HeatColour(std::log10(y)));
  }
  // The legend: the colour ramp over the width, a label per decade.
  const int bar_top = static_cast<int>(frame.height) + 4;
  for (uint32_t x = 0; x < frame.width; ++x) {
    // Runs from the low end at x = 0 to the high end at the last column; the inner max avoids
    // dividing by zero in a frame one pixel wide.
    const double log10_nits = kHeatMapLowLog10 + (kHeatMapHighLog10 - kHeatMapLowLog10) * x /
                                                     std::max(frame.width - 1, 1u);
    for (int y = bar_top; y < bar_top + 16; ++y) {
      Put(rgb, frame.width, static_cast<int>(x), y, HeatColour(log10_nits));
    }
  }
  // Fixed texts, placed at equal steps. They match the bar only while the scale runs from 0.1 to
  // 10000 nits, so a changed range needs new labels.
  const char* labels[] = {"0.1 nits", "1", "10", "100", "1000", "10000"};
  for (int d = 0; d <= 5; ++d) {
    // Labels shift 6 pixels left to sit around their mark, the first not at all and the last by 30
    // to stay inside the picture. At width 1920 the second starts at 377 and the last at 1889.
    const int x = static_cast<int>((frame.width - 1) * d / 5.0) - (d == 5 ? 30 : d == 0 ? 0 : 6);
    DrawLabel(rgb, frame.width, height, std::max(x, 0), bar_top + 20, labels[d], 1);
  }
  return WritePng(path, frame.width, height, 8, rgb, false, error);
}

}  // namespace luxara::sim_tool
