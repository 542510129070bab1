/*
 * Runs the registered overlays in a private ImGui context and draws the result into a picture.
 * Each RunFrame applies input, lays the windows side by side, calls the callbacks and measures
 * their content; the measured height takes effect only in the next frame, which is why Settle
 * repeats frames. Render rasterizes the draw data left by the last frame. Methods that touch ImGui
 * switch to context_ through ContextScope, so the caller's current context is restored afterwards.
 */
#include "sim/imgui/overlay_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "sim/host/sim_host.h"
#include "sim/imgui/font_atlas.h"
#include "sim/imgui/function_table.h"
#include "sim/imgui/rasterizer.h"

namespace luxara::sim::imgui {
namespace {

// The window is sized to its content each frame, so it never needs a scrollbar; one would only
// narrow the panel and change how its text wraps.
constexpr ImGuiWindowFlags kWindowFlags =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
constexpr int kSettleFrames = 8;

// Makes `context` current for the scope and restores the previous one.
class ContextScope {
 public:
  explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }

 private:
  ImGuiContext* previous_;
};

// The height a window needs for what it drew this frame.
float NeededHeight(const ImGuiWindow& window) {
  // CursorMaxPos is in screen coordinates, hence the subtraction. Content ending at y 604.2 in a
  // window at y 0 with padding 8 needs 612.2.
  return window.DC.CursorMaxPos.y - window.Pos.y + window.WindowPadding.y;
}

}  // namespace

void InstallHostImGuiTable() {
  SetImGuiFunctionTable(&HostFunctionTable());
}

OverlayWindow::OverlayWindow(OverlayOptions options)
    : options_(std::move(options)), height_(options_.initial_height) {
  wanted_height_ = height_;
  context_ = ImGui::CreateContext();
  ContextScope scope(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Without file names ImGui keeps no settings or log on disk, so no run depends on an earlier
  // one.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DeltaTime = kFrameSeconds;
  MapKeys(io);
  FontAtlasResult fonts = BuildFontAtlas(*io.Fonts, options_.icon_font_path);
  font_error_ = fonts.error;
  font_texture_ = std::move(fonts.texture);
  // The atlas keeps this address, so font_texture_ must stay in place as long as the context
  // lives.
  io.Fonts->SetTexID(&font_texture_);
  ImGui::StyleColorsDark();
  if (!font_error_.empty())
    HostLogMessage(2, "Overlay fonts: " + font_error_);
}

OverlayWindow::~OverlayWindow() {
  ImGui::DestroyContext(context_);
}

int OverlayWindow::Width() const {
  return options_.window_width * window_count_;
}

bool OverlayWindow::HasGlyph(unsigned codepoint) const {
  ContextScope scope(context_);
  return luxara::sim::imgui::HasGlyph(*ImGui::GetIO().Fonts, codepoint);
}

void OverlayWindow::RunFrame(const InputFrame& input) {
  ContextScope scope(context_);
  // A local copy, so a callback that changes the registrations cannot disturb the loop below.
  const std::vector<OverlayRegistration> overlays = Overlays();
  // Counts at least one window, so the picture keeps a width when no overlay is registered.
  window_count_ = std::max<int>(1, static_cast<int>(overlays.size()));
  height_ = wanted_height_;
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(static_cast<float>(Width()), static_cast<float>(height_));
  io.DeltaTime = kFrameSeconds;
  ApplyInput(input, io);
  log_ = FrameLog{};
  ImGui::NewFrame();
  float needed = 0.0f;
  for (size_t i = 0; i < overlays.size(); ++i) {
    const float x = static_cast<float>(options_.window_width) * static_cast<float>(i);
    ImGui::SetNextWindowPos(ImVec2(x, 0.0f));
    ImGui::SetNextWindowSize(
        ImVec2(static_cast<float>(options_.window_width), static_cast<float>(height_)));
    ImGui::Begin(overlays[i].title.c_str(), nullptr, kWindowFlags);
    BeginCallback(log_);
    overlays[i].callback(options_.runtime);
    // Must precede the measurement and End, so that anything the callback left pushed is popped
    // while the host window is still open.
    EndCallback();
    needed = std::max(needed, NeededHeight(*ImGui::GetCurrentWindow()));
    ImGui::End();
  }
  ImGui::Render();
  for (const std::string& error : log_.errors)
    HostLogMessage(1, "ImGui table: " + error);
  if (needed > 0.0f) {
    // Rounds up so the last row is not cut: 612.2 becomes 613. max_height must be at least 1, as
    // std::clamp requires.
    wanted_height_ = std::clamp(static_cast<int>(std::ceil(needed)), 1, options_.max_height);
  }
}

void OverlayWindow::Run(const InputScript& script) {
  for (const InputFrame& frame : script)
    RunFrame(frame);
}

// From 480 with content needing 613, the first frame measures 613 and the second is drawn at that
// height and ends the loop. The frame limit stops content whose height keeps changing.
void OverlayWindow::Settle() {
  for (int i = 0; i < kSettleFrames; ++i) {
    RunFrame();
    if (wanted_height_ == height_)
      return;
  }
}

Image OverlayWindow::Render() const {
  ContextScope scope(context_);
  Image image(Width(), height_);
  const uint32_t bg = options_.background;
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    // The lowest byte is red: 0xFF201C1A is stored as 1A, 1C, 20, FF.
    for (int c = 0; c < 4; ++c)
      image.rgba[i + c] = static_cast<uint8_t>(bg >> (8 * c));
  }
  // Null before the first frame, which leaves just the background.
  if (const ImDrawData* data = ImGui::GetDrawData())
    Rasterize(*data, font_texture_, image);
  return image;
}

}  // namespace luxara::sim::imgui
