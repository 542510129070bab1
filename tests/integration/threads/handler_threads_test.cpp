// The add-on's handlers on the threads a game and its host run them on, all at once: the overlay
// thread drawing the panel and storing changed values, the render thread presenting, the host's
// reshade_present after it, and swap chains created on yet another thread. Run under the tsan
// preset, any unguarded shared state is reported as a data race.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sim/device/device.h"
#include "sim/device/display.h"
#include "sim/device/swapchain.h"
#include "sim/host/sim_host.h"
#include "sim/imgui/overlay_window.h"
#include "sim/imgui/panel_driver.h"

namespace {

namespace fs = std::filesystem;
using reshade::api::addon_event;

constexpr int kPanelChanges = 20;

class HandlerThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    luxara::sim::ResetHost();
    const fs::path directory = LUXARA_TEST_OUTPUT_DIR;
    fs::create_directories(directory);
    fs::remove(directory / "ReShade.ini");
    luxara::sim::SetConfigPath((directory / "ReShade.ini").string());
    std::ofstream(directory / "registry.txt")
        << "[Software\\Corvane Studios\\Starbolt - Hollow Orbit\\Graphics]\n"
           "Vignette=dword:0\nHDRMaxNits=dword:800000\n";
    setenv("LUXARA_REGISTRY_FILE", (directory / "registry.txt").c_str(), 1);
    luxara::sim::imgui::InstallHostImGuiTable();
  }
  void TearDown() override {
    unsetenv("LUXARA_REGISTRY_FILE");
    luxara::sim::ResetHost();
    luxara::sim::SetConfigPath("");
    luxara::sim::SetImGuiFunctionTable(nullptr);
  }
};

TEST_F(HandlerThreads, PanelPresentProbeAndNewSwapchainsRunTogether) {
  const luxara::sim::LoadOutcome load = luxara::sim::LoadAddon(LUXARA_ADDON_PATH);
  ASSERT_TRUE(load.loaded) << load.error;
  {
    luxara::sim::Device device;
    luxara::sim::Swapchain swapchain(
        device, reshade::api::color_space::hdr10_st2084,
        luxara::sim::MakeDisplay(luxara::sim::kDxgiColorSpaceHdr10, 1000.0f));
    auto* chain = static_cast<reshade::api::swapchain*>(&swapchain);
    // The game presents in HDR before the panel opens, so its rows are not greyed out.
    auto present = [chain] {
      luxara::sim::FireEvent<addon_event::present>(
          static_cast<reshade::api::command_queue*>(nullptr), chain,
          static_cast<const reshade::api::rect*>(nullptr),
          static_cast<const reshade::api::rect*>(nullptr), uint32_t{0},
          static_cast<const reshade::api::rect*>(nullptr));
    };
    luxara::sim::FireEvent<addon_event::init_swapchain>(chain, false);
    present();
    luxara::sim::imgui::OverlayWindow window;
    window.Settle();
    luxara::sim::imgui::PanelDriver driver(window);

    std::atomic<bool> panel_done{false};
    std::atomic<int> presents{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
      while (!panel_done) {
        present();
        ++presents;
      }
    });
    for (int presenter = 0; presenter < 2; ++presenter) {
      threads.emplace_back([&] {
        while (!panel_done) {
          luxara::sim::FireEvent<addon_event::reshade_present>(
              static_cast<reshade::api::effect_runtime*>(nullptr));
        }
      });
    }
    threads.emplace_back([&] {
      while (!panel_done) {
        luxara::sim::FireEvent<addon_event::init_swapchain>(chain, false);
      }
    });

    // The overlay thread: the player moves a slider back and forth, and each change is stored.
    int taken = 0;
    for (int i = 0; i < kPanelChanges; ++i) {
      std::string error;
      taken += driver.SetRow("ToneMapPeakNits", i % 2 == 0 ? "800" : "900", error) ? 1 : 0;
      EXPECT_EQ(error, "") << "change " << i;
    }
    panel_done = true;
    for (std::thread& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(taken, kPanelChanges);
    EXPECT_GT(presents.load(), 0);
    EXPECT_EQ(luxara::sim::ConfigValue("luxara-preset1", "ToneMapPeakNits"), "900");
  }
  const luxara::sim::UnloadOutcome unload = luxara::sim::UnloadAddon(load.addon);
  EXPECT_TRUE(unload.unloaded);
  EXPECT_EQ(unload.stale_event_callbacks, 0u);
}

}  // namespace
