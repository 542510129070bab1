// The game stand-in with the built add-on loaded into the simulation host, as a player runs it:
// the add-on attaches, the game starts and presents, and settings change through the panel with
// scripted input. The game's own frames for comparison are rendered while no add-on is loaded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "addon/injection.h"
#include "sim/game/game.h"
#include "sim/gpu/compute.h"
#include "sim/host/sim_host.h"
#include "sim/imgui/overlay_window.h"
#include "sim/imgui/panel_driver.h"

namespace luxara::tests {

// Settings rows by key and the text typed into them.
using RowValues = std::vector<std::pair<std::string, std::string>>;

// A small frame of the game with every effect on, as it ships.
sim::game::GameSettings ShippedGame(uint32_t dxgi_color_space);
// The same without anything that moves a patch off the tone curve: no lens or film effect, no
// S-curve, no final grading LUT, the LUT builder without grading LUTs.
sim::game::GameSettings PlainGame();

// The block of one push as the command list received it.
mod::ShaderInjectData BlockOf(const sim::ReceivedConstants& push);

class AddonFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The game's own frame `frames` frames in, rendered without the add-on (call it before
  // LoadAddon).
  sim::game::PresentedFrame OwnFrame(const sim::game::GameSettings& settings, uint32_t frames);

  // Loads the add-on, starts the game and renders its first frame, so the add-on has seen the
  // game present; then opens the host's overlay with the panel.
  void StartWithAddon(const sim::game::GameSettings& settings);
  // Sets the rows through the panel; every change must be taken.
  void SetRows(const RowValues& rows);
  // Renders the next frame and reads it back.
  sim::game::PresentedFrame NextFrame();
  // Closes the overlay and unloads the add-on while the game runs on; the unload must leave
  // nothing registered.
  void UnloadAddon();

  sim::game::Game& game() { return *game_; }
  sim::imgui::PanelDriver& panel() { return *driver_; }
  sim::imgui::OverlayWindow& window() { return *window_; }
  sim::gpu::ComputeContext& gpu() { return *context_; }

 private:
  static inline std::unique_ptr<sim::gpu::ComputeContext> context_;
  size_t errors_before_ = 0;
  std::optional<sim::LoadedAddon> addon_;
  std::unique_ptr<sim::game::Game> game_;
  std::unique_ptr<sim::imgui::OverlayWindow> window_;
  std::unique_ptr<sim::imgui::PanelDriver> driver_;
};

}  // namespace luxara::tests
