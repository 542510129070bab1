// The Peak Brightness default: taken once per process from the display's peak, rounded, or
// 1000 nits when the display has none to give.
#include <gtest/gtest.h>

#include "addon/game_probes.h"
#include "tests/unit/game_probes/fake_swapchain.h"
#include "utils/settings.h"

namespace luxara::mod {
namespace {

using platform::OutputQueryStep;
using reshade::api::device_api;
using testing::FakeSwapchain;
namespace settings = utils::settings;

// DXGI's own numbers for these colour spaces, as the simulated swap chain reports them. Only the
// last two are HDR.
constexpr uint32_t kSrgb = 0;
constexpr uint32_t kScRgb = 1;
constexpr uint32_t kHdr10 = 12;

class PeakDefaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings::Use(1, &table_, {}, {});
    // The user's current value, apart from every default below.
    peak_.value = 600.0f;
  }
  void TearDown() override { settings::Use(0, &table_, {}, {}); }

  // The starting default of 400 differs from every expected result, so a default that was never
  // written cannot pass.
  settings::Setting peak_{
      .key = "ToneMapPeakNits", .default_value = 400.0f, .min = 48.0f, .max = 4000.0f};
  settings::Setting other_{.key = "ToneMapGameNits", .default_value = 203.0f};
  // The peak setting is placed second, so code that changed the first entry instead of looking up
  // the key would be noticed.
  settings::SettingTable table_{&other_, &peak_};
};

struct DefaultCase {
  const char* what;
  device_api api;
  uint32_t color_space;
  float max_luminance;
  OutputQueryStep failing_step;
  float expected_default;
};

TEST_F(PeakDefaultTest, DefaultIsTheRoundedDisplayPeakOr1000) {
  // Rounding goes to the nearest whole nit: 799.6 gives 800, 1499.5 gives 1500 and 600.4 gives
  // 600. The fallback cases report 400 or 800, never 1000, so an expected 1000 can only be the
  // fallback.
  const DefaultCase cases[] = {
      {"HDR10 display", device_api::d3d12, kHdr10, 799.6f, OutputQueryStep::kNone, 800.0f},
      {"scRGB display, half rounds away from zero", device_api::d3d11, kScRgb, 1499.5f,
       OutputQueryStep::kNone, 1500.0f},
      {"D3D10 device", device_api::d3d10, kHdr10, 600.4f, OutputQueryStep::kNone, 600.0f},
      {"SDR display", device_api::d3d12, kSrgb, 400.0f, OutputQueryStep::kNone, 1000.0f},
      {"Vulkan device", device_api::vulkan, kHdr10, 800.0f, OutputQueryStep::kNone, 1000.0f},
      {"OpenGL device", device_api::opengl, kHdr10, 800.0f, OutputQueryStep::kNone, 1000.0f},
      {"D3D9 device", device_api::d3d9, kHdr10, 800.0f, OutputQueryStep::kNone, 1000.0f},
      {"no output", device_api::d3d12, kHdr10, 800.0f, OutputQueryStep::kContainingOutput, 1000.0f},
      {"no description", device_api::d3d12, kHdr10, 800.0f, OutputQueryStep::kDescription, 1000.0f},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both fields are put back on every pass, or the result of the previous case could satisfy
    // this one.
    peak_.can_reset = false;
    peak_.default_value = 400.0f;
    FakeSwapchain swapchain(c.api, c.color_space, c.max_luminance, c.failing_step);
    // Called directly because OnInitSwapchain acts only once per process, which would leave all
    // cases after the first untested.
    SetPeakBrightnessDefault(&swapchain);
    EXPECT_TRUE(peak_.can_reset);
    EXPECT_EQ(peak_.default_value, c.expected_default);
    // Only the default moves; the user's value stays.
    EXPECT_EQ(peak_.value, 600.0f);
    EXPECT_FALSE(other_.can_reset);
    EXPECT_EQ(other_.default_value, 203.0f);
  }
}

TEST_F(PeakDefaultTest, OnlyTheFirstSwapchainOfTheProcessSetsTheDefault) {
  FakeSwapchain first(device_api::d3d12, kHdr10, 799.6f);
  // This has to be the first OnInitSwapchain call in the process. Another test calling it earlier
  // would use up the single chance.
  OnInitSwapchain(&first);
  EXPECT_EQ(peak_.default_value, 800.0f);

  // Cleared so that a second run would show here as well as in the default, which would become
  // 1600.
  peak_.can_reset = false;
  FakeSwapchain second(device_api::d3d12, kHdr10, 1600.0f);
  OnInitSwapchain(&second);
  EXPECT_EQ(peak_.default_value, 800.0f);
  EXPECT_FALSE(peak_.can_reset);
}

}  // namespace
}  // namespace luxara::mod
