// The Peak Brightness default: taken once per process from the display's peak, rounded, or
// 1000 nits when the display has none to give.
#include <gtest/gtest.h>

#include <cmath>

#include "addon/game_probes.h"
#include "tests/unit/game_probes/fake_swapchain.h"
#include "utils/settings.h"
#include "utils/use_reason.h"

namespace luxara::starbolt {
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
    settings::Use(utils::kAttach, &table_, nullptr, {}, {});
    // The user's current value, apart from every default below.
    peak_.value = 600.0f;
  }
  void TearDown() override { settings::Use(utils::kDetach, &table_, nullptr, {}, {}); }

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
      // A display's report is outside input: what no display can reach is no reading, and the
      // rest stays within the row's own range, or "Reset All" would push it to the GPU.
      {"peak above the row's range", device_api::d3d12, kHdr10, 10000.0f, OutputQueryStep::kNone,
       4000.0f},
      {"peak below the row's range", device_api::d3d12, kHdr10, 20.0f, OutputQueryStep::kNone,
       48.0f},
      {"zero peak", device_api::d3d12, kHdr10, 0.0f, OutputQueryStep::kNone, 1000.0f},
      {"negative peak", device_api::d3d12, kHdr10, -800.0f, OutputQueryStep::kNone, 1000.0f},
      {"NaN peak", device_api::d3d12, kHdr10, std::nanf(""), OutputQueryStep::kNone, 1000.0f},
      {"infinite peak", device_api::d3d12, kScRgb, INFINITY, OutputQueryStep::kNone, 1000.0f},
  };
  for (const DefaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    peak_.can_reset = false;
    peak_.default_value = 400.0f;
    FakeSwapchain swapchain(c.api, c.color_space, c.max_luminance, c.failing_step);
    SetPeakBrightnessDefault(&swapchain);
    EXPECT_TRUE(peak_.can_reset);
    EXPECT_EQ(peak_.default_value, c.expected_default);
    // Only the default moves; the user's value stays.
    EXPECT_EQ(peak_.value, 600.0f);
    EXPECT_FALSE(other_.can_reset);
    EXPECT_EQ(other_.default_value, 203.0f);
  }
}

// One test for the whole process-wide sequence: the handler remembers its success for good.
TEST_F(PeakDefaultTest, OnlyTheFirstSwapchainThatFindsTheRowSetsTheDefault) {
  // A swap chain that arrives while no Peak Brightness row exists sets nothing and uses up
  // nothing: the next one still sets the default.
  settings::Use(utils::kDetach, &table_, nullptr, {}, {});
  settings::SettingTable without_peak{&other_};
  settings::Use(utils::kAttach, &without_peak, nullptr, {}, {});
  FakeSwapchain early(device_api::d3d12, kHdr10, 1200.0f);
  OnInitSwapchain(&early, false);
  settings::Use(utils::kDetach, &without_peak, nullptr, {}, {});
  settings::Use(utils::kAttach, &table_, nullptr, {}, {});
  EXPECT_FALSE(peak_.can_reset);
  EXPECT_EQ(peak_.default_value, 400.0f);

  FakeSwapchain first(device_api::d3d12, kHdr10, 799.6f);
  OnInitSwapchain(&first, false);
  EXPECT_EQ(peak_.default_value, 800.0f);

  peak_.can_reset = false;
  FakeSwapchain second(device_api::d3d12, kHdr10, 1600.0f);
  OnInitSwapchain(&second, false);
  EXPECT_EQ(peak_.default_value, 800.0f);
  EXPECT_FALSE(peak_.can_reset);
}

}  // namespace
}  // namespace luxara::starbolt
