#include "tools/luxara-sim/overlay_output.h"

#include <cfloat>
#include <filesystem>

#include "sim/device/device.h"
#include "sim/device/display.h"
#include "sim/device/swapchain.h"
#include "sim/host/sim_host.h"
#include "sim/imgui/overlay_window.h"
#include "sim/imgui/panel_driver.h"

namespace luxara::sim_tool {
namespace {

namespace imgui = luxara::sim::imgui;

constexpr char kOverlayPicture[] = "overlay.png";
// Game frames, each after a panel frame, until the analysis shows figures: the present after the
// panel drew the section reduces that frame, and its figures are read back two presents later.
constexpr int kFramesForFigures = 4;
// The swap-chain colour space a game picks for a display of this DXGI colour space.
reshade::api::color_space SwapchainColorSpaceFor(uint32_t dxgi_color_space) {
  // SDR has no case of its own: it and every value not listed here end up as srgb_nonlinear.
  switch (dxgi_color_space) {
    case sim::kDxgiColorSpaceHdr10:
      return reshade::api::color_space::hdr10_st2084;
    case sim::kDxgiColorSpaceScRgb:
      return reshade::api::color_space::extended_srgb_linear;
    default:
      return reshade::api::color_space::srgb_nonlinear;
  }
}

// The game's swap chain as the panel sees it: created, then presenting to the chosen display, so
// the panel shows what that player sees (in SDR the add-on greys every row out).
class GameOutput {
 public:
  explicit GameOutput(const GameDisplay& display)
      : swapchain_(device_, SwapchainColorSpaceFor(display.dxgi_color_space),
                   sim::MakeDisplay(display.dxgi_color_space, display.peak_nits)) {
    using reshade::api::addon_event;
    auto* chain = static_cast<reshade::api::swapchain*>(&swapchain_);
    sim::FireEvent<addon_event::init_swapchain>(chain, false);
    sim::FireEvent<addon_event::present>(static_cast<reshade::api::command_queue*>(nullptr), chain,
                                         static_cast<const reshade::api::rect*>(nullptr),
                                         static_cast<const reshade::api::rect*>(nullptr),
                                         uint32_t{0},
                                         static_cast<const reshade::api::rect*>(nullptr));
    sim::FireEvent<addon_event::reshade_present>(
        static_cast<reshade::api::effect_runtime*>(nullptr));
  }

 private:
  // Must stay declared before swapchain_, which is constructed from it; members are built in
  // declaration order and destroyed in reverse.
  sim::Device device_;
  sim::Swapchain swapchain_;
};

bool ApplyPreset(const SettingsOptions& options, imgui::PanelDriver& driver, std::FILE* err) {
  // Tests whether the option was given, not its value: "off" is stored as 0 and still reaches
  // SelectPreset.
  if (!options.preset)
    return true;
  std::string error;
  if (!driver.SelectPreset(*options.preset, error)) {
    std::fprintf(err, "luxara-sim: --preset: %s\n", error.c_str());
    return false;
  }
  return true;
}

// Goes on after a failed value, so one run reports every bad --set. Values are applied in the
// order given, so when a key is repeated the later one is set last.
bool ApplySets(const SettingsOptions& options, imgui::PanelDriver& driver, std::FILE* err) {
  bool ok = true;
  for (const auto& [key, value] : options.sets) {
    std::string error;
    if (!driver.SetRow(key, value, error)) {
      std::fprintf(err, "luxara-sim: --set %s=%s: %s\n", key.c_str(), value.c_str(), error.c_str());
      ok = false;
    }
  }
  return ok;
}

// The panel as the player sees it on that display, with the preset and the values applied.
// False when any could not be set.
struct Panel {
  explicit Panel(const GameDisplay& display) : game(display), driver(window) { window.Settle(); }
  bool Apply(const SettingsOptions& options, std::FILE* err) {
    bool ok = ApplyPreset(options, driver, err);
    ok = ApplySets(options, driver, err) && ok;
    for (const std::string& error : window.LastFrame().errors) {
      std::fprintf(err, "luxara-sim: overlay: %s\n", error.c_str());
    }
    return ok;
  }

  const GameOutput game;
  imgui::OverlayWindow window;
  imgui::PanelDriver driver;
};

// Without a panel there is nothing to set or print; say so, and fail only if asked for it.
bool AcceptsNoPanel(const SettingsOptions& options, std::FILE* err) {
  std::fprintf(err, "luxara-sim: the add-on registered no overlay: no %s\n", kOverlayPicture);
  return options.sets.empty() && !options.preset && !options.print_settings;
}

void PrintRows(imgui::PanelDriver& driver, std::FILE* out) {
  // A panel without a preset selector is no error here; the heading then says so in place of a
  // name.
  const std::string preset = driver.CurrentPresetName().value_or("(no preset selector)");
  std::fprintf(out, "settings (%s):\n", preset.c_str());
  for (const imgui::PanelRow& row : driver.Rows()) {
    std::fprintf(out, "  %-34s %-28s %-10g %s%s\n", row.key.c_str(), row.caption.c_str(),
                 static_cast<double>(row.value), row.shown.c_str(),
                 row.disabled ? "  (greyed out)" : "");
  }
}

bool WritePicture(imgui::OverlayWindow& window, const std::string& out_dir, std::FILE* out,
                  std::FILE* err, imgui::Image& picture, const char* note = "") {
  // Take the mouse off the panel so no hover or tooltip is left in the picture.
  window.RunFrame({{imgui::MouseMove{-FLT_MAX, -FLT_MAX}}});
  window.Settle();
  const std::string path = (std::filesystem::path(out_dir) / kOverlayPicture).string();
  std::string error;
  picture = window.Render();
  if (!imgui::WritePng(picture, path, error)) {
    std::fprintf(err, "luxara-sim: overlay: %s\n", error.c_str());
    return false;
  }
  std::fprintf(out, "overlay: %s (%dx%d%s)\n", path.c_str(), window.Width(), window.Height(), note);
  return true;
}

}  // namespace

void PrepareOverlay() {
  imgui::InstallHostImGuiTable();
}

bool RunSettingsPanel(const SettingsOptions& options, const GameDisplay& display,
                      const std::string& out_dir, std::FILE* out, std::FILE* err,
                      imgui::Image& picture) {
  if (sim::Overlays().empty()) {
    return AcceptsNoPanel(options, err);
  }
  Panel panel(display);
  const bool ok = panel.Apply(options, err);
  if (options.print_settings)
    PrintRows(panel.driver, out);
  return WritePicture(panel.window, out_dir, out, err, picture) && ok;
}

bool RunPanelOverGame(sim::game::Game& game, const std::string& out_dir, std::FILE* out,
                      std::FILE* err, imgui::Image& picture) {
  if (sim::Overlays().empty()) {
    return true;
  }
  imgui::OverlayWindow window;
  imgui::PanelDriver driver(window);
  window.Settle();
  driver.OpenClosedSections();
  // The host's cursor over the middle of the frame, beside the panel, for the nits under it.
  const imgui::InputFrame centre = {{imgui::MouseMove{0.5f * game.settings().width + 0.5f,
                                                      0.5f * game.settings().height + 0.5f}}};
  for (int i = 0; i < kFramesForFigures; ++i) {
    window.RunFrame(centre);
    if (!game.RenderFrame()) {
      std::fprintf(err, "luxara-sim: a frame under the panel failed (see the log)\n");
      return false;
    }
  }
  return WritePicture(window, out_dir, out, err, picture,
                      ", drawn again over the game with every section open");
}

bool TrySettingsInPanel(const SettingsOptions& options, const GameDisplay& display,
                        std::FILE* err) {
  if (sim::Overlays().empty()) {
    return AcceptsNoPanel(options, err);
  }
  Panel panel(display);
  return panel.Apply(options, err);
}

}  // namespace luxara::sim_tool
