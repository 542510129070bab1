/*
 * Lays two frames of equal size and the panel out on one RGB canvas and writes it as a PNG. The
 * canvas starts as plain background, so gaps, the caption strip and the space under a shorter
 * picture need no drawing of their own. Pictures are copied in first and the captions drawn last.
 */
#include "tools/luxara-sim/compare_picture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/luxara-sim/pictures.h"

namespace luxara::sim_tool {
namespace {

constexpr uint32_t kCaptionHeight = 40;
constexpr int kMaxCaptionScale = 3;
// The longer caption is about this many font pixels wide.
constexpr uint32_t kCaptionFontWidth = 130;
constexpr uint32_t kGap = 8;
constexpr uint8_t kBackground = 24;

// An RGB canvas the pictures are copied into.
struct Canvas {
  uint32_t width;
  uint32_t height;
  std::vector<uint8_t> rgb;

  // Copies packed RGB rows with the top left corner at (x, y) and cuts off what passes the right
  // or bottom edge. x must not exceed width, since width - x is unsigned.
  void Blit(const std::vector<uint8_t>& source, uint32_t source_width, uint32_t source_height,
            uint32_t x, uint32_t y) {
    for (uint32_t row = 0; row < source_height && y + row < height; ++row) {
      const uint32_t count = std::min(source_width, width - x);
      std::copy_n(source.begin() + size_t{row} * source_width * 3, size_t{count} * 3,
                  rgb.begin() + (size_t{y + row} * width + x) * 3);
    }
  }
};

// The panel's RGBA as RGB over the canvas colour.
std::vector<uint8_t> PanelRgb(const sim::imgui::Image& panel) {
  std::vector<uint8_t> rgb(static_cast<size_t>(panel.width) * panel.height * 3);
  for (size_t i = 0; i < rgb.size() / 3; ++i) {
    const uint8_t* p = &panel.rgba[i * 4];
    for (int k = 0; k < 3; ++k) {
      // Blends by the panel's alpha: a channel of 200 at alpha 128 gives (200 * 128 + 24 * 127) /
      // 255 = 112. Alpha 0 leaves the background and 255 the panel's own colour.
      rgb[i * 3 + k] = static_cast<uint8_t>((p[k] * p[3] + kBackground * (255 - p[3])) / 255);
    }
  }
  return rgb;
}

}  // namespace

bool WriteComparePng(const sim::game::PresentedFrame& game_frame,
                     const sim::game::PresentedFrame& mod_frame, PreviewDisplay display,
                     const sim::imgui::Image& panel, const std::string& path, std::string& error) {
  if (game_frame.width != mod_frame.width || game_frame.height != mod_frame.height) {
    error = "cannot compare frames of different sizes";
    return false;
  }
  const uint32_t frame_width = game_frame.width;
  const uint32_t panel_width = static_cast<uint32_t>(panel.width);
  const uint32_t panel_height = static_cast<uint32_t>(panel.height);
  // Two frames 1920 wide and a panel 600 wide give 3840 + 16 + 600 = 4456. The height follows
  // below, as the taller of a captioned frame and the panel, which has no caption and starts at
  // the top.
  Canvas canvas{frame_width * 2 + kGap * 2 + panel_width, 0, {}};
  canvas.height = std::max(kCaptionHeight + game_frame.height, panel_height);
  canvas.rgb.assign(size_t{canvas.width} * canvas.height * 3, kBackground);
  canvas.Blit(PreviewRgb(game_frame, display), frame_width, game_frame.height, 0, kCaptionHeight);
  canvas.Blit(PreviewRgb(mod_frame, display), frame_width, mod_frame.height, frame_width + kGap,
              kCaptionHeight);
  if (panel_width > 0) {
    canvas.Blit(PanelRgb(panel), panel_width, panel_height, frame_width * 2 + kGap * 2, 0);
  }
  // As large as fits over a frame.
  const int scale =
      std::clamp(static_cast<int>(frame_width / kCaptionFontWidth), 1, kMaxCaptionScale);
  // Centres a caption 7 * scale high in its strip: at scale 3 that is (40 - 21) / 2 = 9. The
  // subtraction is unsigned, so 7 * kMaxCaptionScale has to stay below kCaptionHeight.
  const int caption_y = static_cast<int>(kCaptionHeight - 7 * scale) / 2;
  DrawLabel(canvas.rgb, canvas.width, canvas.height, 8, caption_y, "The game's own frame", scale);
  DrawLabel(canvas.rgb, canvas.width, canvas.height, static_cast<int>(frame_width + kGap + 8),
            caption_y, "With Luxara", scale);
  return WriteRgbPng(path, canvas.width, canvas.height, canvas.rgb, error);
}

}  // namespace luxara::sim_tool
