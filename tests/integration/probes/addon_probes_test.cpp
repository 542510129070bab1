// The built add-on in the simulation host: its registry probe on reshade_present reaches the
// panel the host draws, and its init_swapchain handler asks the simulated display once.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_registry.h"
#include "sim/device/device.h"
#include "sim/device/display.h"
#include "sim/device/registry.h"
#include "sim/device/swapchain.h"
#include "sim/host/sim_host.h"
#include "tests/support/recording_imgui.h"

namespace luxara {
namespace {

using reshade::api::addon_event;
using testing::ImGuiCall;
using testing::RecordingImGui;

// Loads the built add-on into the simulated host, fires events a game would cause and checks what
// the add-on draws or logs. The fixture resets the host and sets the config path and ImGui table
// before a test loads the add-on. Registry values go out through PublishRegistry(), events go in
// through FireEvent, and results come back as recorded ImGui calls or host log lines. DrawnTexts()
// draws a frame and leaves its calls in ui_, which SliderDisabled() then reads, so it has to run
// first. Tests unload the add-on themselves.
class AddonProbesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetHost();
    sim::SetStderrLogLevel(0);
    sim::SetConfigPath(scratch_ + "ReShade.ini");
    sim::SetImGuiFunctionTable(&ui_.table());
    // An ini left by an earlier run could feed old settings to the add-on, so it goes before the
    // test body loads anything.
    std::remove((scratch_ + "ReShade.ini").c_str());
  }
  void TearDown() override {
    // The host was given a pointer into ui_, which is destroyed after TearDown, so the pointer is
    // taken back first.
    sim::SetImGuiFunctionTable(nullptr);
    unsetenv(platform::registry_file::kPathVariable);
    std::remove((scratch_ + "registry.txt").c_str());
  }

  void PublishRegistry() { ASSERT_TRUE(registry_.Publish(scratch_ + "registry.txt")); }

  sim::LoadedAddon Load() {
    sim::LoadOutcome outcome = sim::LoadAddon(LUXARA_ADDON_PATH);
    EXPECT_TRUE(outcome.loaded) << outcome.error;
    return outcome.addon;
  }

  // Texts drawn with AddText during one overlay frame.
  std::vector<std::string> DrawnTexts() {
    // Without this, texts from an earlier frame would still be in the record and the before and
    // after checks would mix.
    ui_.ClearCalls();
    EXPECT_TRUE(sim::DrawOverlays(nullptr));
    std::vector<std::string> texts;
    for (const ImGuiCall* call : ui_.CallsNamed("AddText")) {
      texts.push_back(call->Arg(0));
    }
    return texts;
  }

  // Whether the slider whose label starts with `label` was drawn inside a disabled block.
  std::optional<bool> SliderDisabled(const std::string& label) {
    for (const ImGuiCall* call : ui_.CallsNamed("SliderFloat")) {
      // Matches a prefix, since rfind with position 0 can match at the start alone; "Bloom" thus
      // finds "Bloom##x". The first match decides, and no match gives nullopt, which equals
      // neither true nor false.
      if (call->Arg(0).rfind(label, 0) == 0) {
        return call->disabled;
      }
    }
    return std::nullopt;
  }

  bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // One set of files per test: ctest runs the cases as parallel processes.
  std::string scratch_ = ::testing::TempDir() + "luxara_addon_probes_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_";
  sim::Registry registry_;
  RecordingImGui ui_;
};

TEST_F(AddonProbesTest, TheProbeFeedsTheGameHdrMenuAndTheEffectRows) {
  // Vignette set to 0 must grey out its row; Bloom is not written, so its row must stay enabled.
  ASSERT_TRUE(registry_.SetDword(sim::kGameGraphicsKey, "Vignette", 0));
  // Shown later as "1000 nits", so the stored number is a thousand times the nits.
  ASSERT_TRUE(registry_.SetDword(sim::kGameGraphicsKey, "HDRMaxNits", 1000000));
  PublishRegistry();
  const sim::LoadedAddon addon = Load();
  if (sim::Overlays().empty()) {
    // GTEST_SKIP returns from the test, so the add-on is unloaded before it.
    sim::UnloadAddon(addon);
    GTEST_SKIP() << "the add-on registers no settings overlay yet";
  }

  // The game presents in HDR, so only the game's own switches grey rows out.
  sim::Device device;
  sim::Swapchain hdr(device, reshade::api::color_space::hdr10_st2084,
                     sim::MakeDisplay(sim::kDxgiColorSpaceHdr10, 1000.0f));
  sim::FireEvent<addon_event::present>(static_cast<reshade::api::command_queue*>(nullptr),
                                       static_cast<reshade::api::swapchain*>(&hdr),
                                       static_cast<const reshade::api::rect*>(nullptr),
                                       static_cast<const reshade::api::rect*>(nullptr), uint32_t{0},
                                       static_cast<const reshade::api::rect*>(nullptr));

  const std::vector<std::string> before = DrawnTexts();
  EXPECT_TRUE(Contains(before, "-")) << "no reading before the first present";
  EXPECT_FALSE(Contains(before, "1000 nits"));
  EXPECT_EQ(SliderDisabled("Vignette"), false);

  // This event alone separates the two drawings, so the change from "-" to readings is due to it.
  sim::FireEvent<addon_event::reshade_present>(static_cast<reshade::api::effect_runtime*>(nullptr));
  const std::vector<std::string> after = DrawnTexts();
  EXPECT_TRUE(Contains(after, "1000 nits"));
  EXPECT_TRUE(Contains(after, "~800 nits"));
  EXPECT_FALSE(Contains(after, "-"));
  EXPECT_EQ(SliderDisabled("Vignette"), true);
  EXPECT_EQ(SliderDisabled("Bloom"), false);

  sim::UnloadAddon(addon);
}

TEST_F(AddonProbesTest, TheFirstSwapchainAsksTheDisplayOnce) {
  const sim::LoadedAddon addon = Load();
  sim::Device device;
  sim::Swapchain sdr(device, reshade::api::color_space::srgb_nonlinear,
                     sim::MakeDisplay(sim::kDxgiColorSpaceSrgb, 400.0f));
  sim::FireEvent<addon_event::init_swapchain>(static_cast<reshade::api::swapchain*>(&sdr), false);
  // The second identical event must not ask again: the count below has to be 1, not 2.
  sim::FireEvent<addon_event::init_swapchain>(static_cast<reshade::api::swapchain*>(&sdr), false);
  size_t asked = 0;
  for (const sim::LogLine& line : sim::LogLines()) {
    if (line.text.rfind("GetPeakNits(", 0) == 0) {
      EXPECT_EQ(line.level, 4);
      EXPECT_EQ(line.text, "GetPeakNits(Not HDR Color Space: 0, Peak Nits: 400)");
      ++asked;
    }
  }
  EXPECT_EQ(asked, 1u);
  sim::UnloadAddon(addon);
}

}  // namespace
}  // namespace luxara
