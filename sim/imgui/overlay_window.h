// The host's overlay window: a Dear ImGui 1.86 context of the host's own, one ImGui window per
// overlay registered with the simulation host (titled with the overlay's title, side by side),
// each calling its overlay's callback every frame, with scripted input and the frame drawn to an
// RGBA picture. The add-on reaches this context only through the host's ImGui table, which must
// be plugged into the host (InstallHostImGuiTable) before the add-on is loaded: the add-on
// fetches it once, at attach.
#pragma once

#include <string>

#include "host/api.h"
#include "sim/imgui/frame_log.h"
#include "sim/imgui/image.h"
#include "sim/imgui/input.h"

struct ImGuiContext;

namespace luxara::sim::imgui {

// Hands the 19250 table of this layer to the simulation host.
void InstallHostImGuiTable();

struct OverlayOptions {
  // Width of each overlay window; the height follows the panel's content (see Settle).
  int window_width = 560;
  int initial_height = 480;
  int max_height = 4096;
  std::string icon_font_path = LUXARA_ICON_FONT_PATH;
  // What the overlay callbacks receive as their runtime.
  reshade::api::effect_runtime* runtime = nullptr;
  // Colour under the windows (0xAABBGGRR), where the game's picture would be.
  uint32_t background = 0xFF201C1A;
};

class OverlayWindow {
 public:
  explicit OverlayWindow(OverlayOptions options = {});
  ~OverlayWindow();
  OverlayWindow(const OverlayWindow&) = delete;
  OverlayWindow& operator=(const OverlayWindow&) = delete;

  // Empty when the fonts loaded; otherwise what is missing (the base font still works).
  const std::string& FontError() const { return font_error_; }

  // One host frame: applies `input`, draws every registered overlay, ends the frame. Protocol
  // errors of the frame go to the host's log and to LastFrame().errors.
  void RunFrame(const InputFrame& input = {});
  void Run(const InputScript& script);
  // Runs frames until the windows are as tall as their content, so nothing is cut off.
  void Settle();

  const FrameLog& LastFrame() const { return log_; }
  // The last frame as the host shows it.
  Image Render() const;
  const Image& FontTexture() const { return font_texture_; }
  bool HasGlyph(unsigned codepoint) const;
  int Width() const;
  int Height() const { return height_; }

 private:
  void DrawOverlayWindows();

  OverlayOptions options_;
  ImGuiContext* context_ = nullptr;
  Image font_texture_;
  std::string font_error_;
  FrameLog log_;
  int window_count_ = 1;
  int height_ = 0;
  int wanted_height_ = 0;
};

}  // namespace luxara::sim::imgui
