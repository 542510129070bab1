/*
 * Runs a simulated game twice over, once bare and once with the built add-on loaded, so that tests
 * can compare the two frames. One compute context serves the whole suite, while the host state,
 * configuration file, game and overlay are made anew for each test. A test that needs the bare
 * frame takes it through OwnFrame first, then calls StartWithAddon, and only after that SetRows
 * and NextFrame, which use the game and panel driver made there. Teardown also checks that the
 * test added no validation errors.
 */
#include "tests/gpu/addon_frame/addon_frame_fixture.h"

#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "sim/device/display.h"
#include "sim/device/registry.h"

namespace luxara::tests {
namespace {

namespace fs = std::filesystem;
namespace game = sim::game;

constexpr uint32_t kWidth = 256;
constexpr uint32_t kHeight = 144;

fs::path OutputDir() {
  return fs::path(LUXARA_TEST_OUTPUT_DIR);
}

// ctest runs the suite's tests side by side, each in a process of its own and each with its own
// game: a configuration file shared between them would hand one test another's settings.
fs::path ConfigPath() {
  return OutputDir() / ("ReShade-" + std::to_string(getpid()) + ".ini");
}

// The game's registry as the add-on's probes read it: the menu the settings describe.
void PublishRegistry(const game::GameSettings& settings) {
  sim::Registry registry;
  registry.SetDword(sim::kGameGraphicsKey, "Bloom", settings.bloom ? 1 : 0);
  registry.SetDword(sim::kGameGraphicsKey, "ChromaticAberration",
                    settings.chromatic_aberration ? 1 : 0);
  registry.SetDword(sim::kGameGraphicsKey, "Vignette", settings.vignette ? 1 : 0);
  // The value is stored in thousandths of a nit, so a menu peak of 400 is written as 400000; the
  // cast drops any smaller fraction.
  registry.SetDword(sim::kGameGraphicsKey, "HDRMaxNits",
                    static_cast<uint32_t>(settings.menu_peak_nits * 1000.0f));
  // One file per test process, as with the configuration.
  const std::string name = "registry-" + std::to_string(getpid()) + ".txt";
  ASSERT_TRUE(registry.Publish((OutputDir() / name).string()));
}

}  // namespace

game::GameSettings ShippedGame(uint32_t dxgi_color_space) {
  game::GameSettings settings;
  settings.width = kWidth;
  settings.height = kHeight;
  settings.dxgi_color_space = dxgi_color_space;
  return settings;
}

game::GameSettings PlainGame() {
  game::GameSettings settings = ShippedGame(sim::kDxgiColorSpaceHdr10);
  settings.bloom = settings.chromatic_aberration = settings.vignette = false;
  settings.film_grain = settings.lens_flare = settings.local_contrast = false;
  settings.s_curve = 0.0f;
  settings.final_lut_strength = 0.0f;
  settings.lut_builder = game::LutBuilder::kBase;
  return settings;
}

// A push may cover only part of the block: with first = 4 and three values, fields 4 to 6 are set
// and the rest stay zero. Values past the last field are dropped, and each word is reinterpreted
// bit for bit, so 0x3F800000 reads as 1.0f.
starbolt::ShaderInjectData BlockOf(const sim::ReceivedConstants& push) {
  starbolt::ShaderInjectData block{};
  float* fields = starbolt::InjectionFloats(block);
  for (size_t i = 0; i < push.values.size() && push.first + i < starbolt::kInjectFieldCount; ++i) {
    fields[push.first + i] = std::bit_cast<float>(push.values[i]);
  }
  return block;
}

void AddonFrame::SetUpTestSuite() {
  context_ = std::move(sim::gpu::ComputeContext::Open({.validation = true}).context);
}

void AddonFrame::TearDownTestSuite() {
  context_.reset();
}

void AddonFrame::SetUp() {
  if (!context_) {
    GTEST_SKIP() << "no Vulkan compute device";
  }
  // The context outlives each test and so does its error count, so TearDown compares against this
  // starting value rather than zero.
  errors_before_ = context_->ValidationErrorCount();
  sim::ResetHost();
  fs::create_directories(OutputDir());
  fs::remove(ConfigPath());
  sim::SetConfigPath(ConfigPath().string());
  sim::imgui::InstallHostImGuiTable();
}

// The driver is built on the window, so it goes first. With no add-on loaded the rest is skipped,
// which lets TearDown call this again after a test has already unloaded.
void AddonFrame::UnloadAddon() {
  driver_.reset();
  window_.reset();
  if (addon_) {
    const sim::UnloadOutcome unload = sim::UnloadAddon(*addon_);
    EXPECT_TRUE(unload.unloaded);
    EXPECT_EQ(unload.stale_event_callbacks, 0u);
    addon_.reset();
  }
}

void AddonFrame::TearDown() {
  driver_.reset();
  window_.reset();
  game_.reset();
  UnloadAddon();
  unsetenv("LUXARA_REGISTRY_FILE");
  sim::ResetHost();
  sim::SetConfigPath("");
  fs::remove(ConfigPath());
  sim::SetImGuiFunctionTable(nullptr);
  // TearDown also runs after SetUp has skipped for want of a device, when there is no context to
  // ask.
  if (context_) {
    EXPECT_EQ(context_->ValidationErrorCount(), errors_before_) << "validation errors";
  }
}

game::PresentedFrame AddonFrame::OwnFrame(const game::GameSettings& settings, uint32_t frames) {
  EXPECT_FALSE(addon_) << "the game's own frame is rendered without the add-on";
  std::string error;
  const auto own = game::Game::Create(*context_, settings,
                                      game::BuiltInScene(settings.width, settings.height), error);
  EXPECT_NE(own, nullptr) << error;
  if (!own) {
    return {};
  }
  // StartWithAddon renders one frame and NextFrame the second, so a comparison with the first
  // NextFrame needs frames = 2 here.
  for (uint32_t i = 0; i < frames; ++i) {
    EXPECT_TRUE(own->RenderFrame());
  }
  return own->ReadPresented();
}

void AddonFrame::StartWithAddon(const game::GameSettings& settings) {
  // The registry is written before the add-on loads, so the menu values are already in place when
  // it starts.
  PublishRegistry(settings);
  const sim::LoadOutcome load = sim::LoadAddon(LUXARA_ADDON_PATH);
  ASSERT_TRUE(load.loaded) << load.error;
  addon_ = load.addon;
  std::string error;
  game_ = game::Game::Create(*context_, settings,
                             game::BuiltInScene(settings.width, settings.height), error);
  ASSERT_NE(game_, nullptr) << error;
  ASSERT_TRUE(game_->RenderFrame());
  window_ = std::make_unique<sim::imgui::OverlayWindow>();
  window_->Settle();
  driver_ = std::make_unique<sim::imgui::PanelDriver>(*window_);
}

void AddonFrame::SetRows(const RowValues& rows) {
  for (const auto& [key, value] : rows) {
    std::string error;
    EXPECT_TRUE(driver_->SetRow(key, value, error)) << key << "=" << value << ": " << error;
  }
}

game::PresentedFrame AddonFrame::NextFrame() {
  EXPECT_TRUE(game_->RenderFrame());
  return game_->ReadPresented();
}

}  // namespace luxara::tests
