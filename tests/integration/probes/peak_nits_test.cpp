// The display's peak through the simulated swap chain: which APIs and colour spaces give a peak,
// and the exact lines logged to the host for every way the output description can fail.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/device/device.h"
#include "sim/device/display.h"
#include "sim/device/swapchain.h"
#include "sim/host/sim_host.h"
#include "utils/swapchain.h"

namespace luxara {
namespace {

using platform::OutputQueryStep;
using reshade::api::color_space;
using reshade::api::device_api;

// One row of the table below. An `expected` without a value means that no peak is reported, and
// `expected_log` is the whole log, so an empty list demands silence.
struct PeakCase {
  const char* what;
  device_api api;
  // A plain number rather than an enumerator, so that a row can use a value such as 13 that has no
  // constant in this table.
  uint32_t display_color_space;
  float display_peak;
  OutputQueryStep failing_step;
  std::optional<float> expected;
  std::vector<std::string> expected_log;  // "<level> <text>"
};

// The lines the host logged since the last reset; the expected errors stay off stderr.
void ResetHost() {
  // The qualification matters: without it this function would call itself.
  sim::ResetHost();
  sim::SetStderrLogLevel(0);
}

std::vector<std::string> LoggedLines() {
  std::vector<std::string> lines;
  for (const sim::LogLine& line : sim::LogLines()) {
    // Level and text are joined so that one comparison checks both, for example "4
    // GetPeakNits(...)".
    lines.push_back(std::to_string(line.level) + " " + line.text);
  }
  return lines;
}

// The rows also fix the order of the checks. Vulkan with a failing native swap chain logs nothing,
// so the API is ruled out before any query runs, while the same failure on D3D12 logs an error at
// level 1. A readable but non-HDR output is logged at level 4 with its peak in six significant
// digits, 1234.5678 becoming 1234.57.
TEST(PeakNits, ComesFromHdrOutputsOfDxgiDevicesOnly) {
  const PeakCase cases[] = {
      {"HDR10 output of a D3D12 device",
       device_api::d3d12,
       sim::kDxgiColorSpaceHdr10,
       1000.0f,
       OutputQueryStep::kNone,
       1000.0f,
       {}},
      {"scRGB output of a D3D11 device",
       device_api::d3d11,
       sim::kDxgiColorSpaceScRgb,
       1499.5f,
       OutputQueryStep::kNone,
       1499.5f,
       {}},
      {"HDR10 output of a D3D10 device",
       device_api::d3d10,
       sim::kDxgiColorSpaceHdr10,
       603.25f,
       OutputQueryStep::kNone,
       603.25f,
       {}},
      {"D3D9 device",
       device_api::d3d9,
       sim::kDxgiColorSpaceHdr10,
       1000.0f,
       OutputQueryStep::kNone,
       std::nullopt,
       {}},
      {"OpenGL device",
       device_api::opengl,
       sim::kDxgiColorSpaceHdr10,
       1000.0f,
       OutputQueryStep::kNone,
       std::nullopt,
       {}},
      {"Vulkan device, even with a failing query",
       device_api::vulkan,
       sim::kDxgiColorSpaceHdr10,
       1000.0f,
       OutputQueryStep::kNativeSwapchain,
       std::nullopt,
       {}},
      {"SDR output",
       device_api::d3d12,
       sim::kDxgiColorSpaceSrgb,
       400.0f,
       OutputQueryStep::kNone,
       std::nullopt,
       {"4 GetPeakNits(Not HDR Color Space: 0, Peak Nits: 400)"}},
      {"another colour space, fractional peak",
       device_api::d3d12,
       13,
       1234.5678f,
       OutputQueryStep::kNone,
       std::nullopt,
       {"4 GetPeakNits(Not HDR Color Space: 13, Peak Nits: 1234.57)"}},
      {"not a DXGI swap chain",
       device_api::d3d12,
       sim::kDxgiColorSpaceHdr10,
       1000.0f,
       OutputQueryStep::kNativeSwapchain,
       std::nullopt,
       {"1 GetDirectXOutputDesc1(Failed to get native swap chain)"}},
      {"no containing output",
       device_api::d3d12,
       sim::kDxgiColorSpaceHdr10,
       1000.0f,
       OutputQueryStep::kContainingOutput,
       std::nullopt,
       {"1 GetDirectXOutputDesc1(Failed to get containing output)"}},
      {"no IDXGIOutput6",
       device_api::d3d12,
       sim::kDxgiColorSpaceHdr10,
       1000.0f,
       OutputQueryStep::kOutput6,
       std::nullopt,
       {"1 GetDirectXOutputDesc1(Failed to query output6)"}},
      {"no output description",
       device_api::d3d12,
       sim::kDxgiColorSpaceHdr10,
       1000.0f,
       OutputQueryStep::kDescription,
       std::nullopt,
       {"1 GetDirectXOutputDesc1(Failed to get output desc)"}},
  };
  for (const PeakCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The log gathers lines until it is reset, and each row compares all of it, so every row
    // starts from an empty one.
    ResetHost();
    sim::Device device(c.api);
    // The swap chain is HDR10 in every row. Only the display's colour space varies, which shows
    // that the answer depends on the output and not on the format being presented.
    sim::Swapchain swapchain(device, color_space::hdr10_st2084,
                             sim::MakeDisplay(c.display_color_space, c.display_peak));
    swapchain.FailOutputQueryAt(c.failing_step);
    // Peaks are compared exactly, which works because values such as 1499.5 and 603.25 have exact
    // float forms and must pass through unrounded.
    EXPECT_EQ(utils::swapchain::GetPeakNits(&swapchain), c.expected);
    EXPECT_EQ(LoggedLines(), c.expected_log);
  }
}

TEST(PeakNits, FollowsTheSwapchainToAnotherDisplay) {
  ResetHost();
  sim::Device device;
  sim::Swapchain swapchain(device, color_space::hdr10_st2084,
                           sim::MakeDisplay(sim::kDxgiColorSpaceHdr10, 1000.0f));
  EXPECT_EQ(utils::swapchain::GetPeakNits(&swapchain), 1000.0f);
  // Moving the same swap chain must change the answer from 1000 to 450, so a peak remembered per
  // swap chain would fail here.
  swapchain.SetDisplay(sim::MakeDisplay(sim::kDxgiColorSpaceHdr10, 450.0f));
  EXPECT_EQ(utils::swapchain::GetPeakNits(&swapchain), 450.0f);
  swapchain.FailOutputQueryAt(OutputQueryStep::kOutput6);
  // A failed query gives no value rather than the last good 450.
  EXPECT_EQ(utils::swapchain::GetPeakNits(&swapchain), std::nullopt);
  // Clearing the failure brings the reading back, so one failed query must not leave a lasting
  // mark.
  swapchain.FailOutputQueryAt(OutputQueryStep::kNone);
  EXPECT_EQ(utils::swapchain::GetPeakNits(&swapchain), 450.0f);
}

TEST(PeakNits, DisplaysNamedOnTheCommandLine) {
  const struct {
    const char* name;
    std::optional<float> peak;
  } cases[] = {{"hdr10", 1000.0f}, {"scrgb", 1000.0f}, {"sdr", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetHost();
    const std::optional<uint32_t> space = sim::DisplayColorSpaceByName(c.name);
    // The value is dereferenced below, so an unknown name has to end the test here.
    ASSERT_TRUE(space.has_value());
    sim::Device device;
    // All three displays are given 1000 nits. "sdr" still yields no peak, because the colour space
    // decides whether the luminance is reported.
    sim::Swapchain swapchain(device, color_space::hdr10_st2084, sim::MakeDisplay(*space, 1000.0f));
    EXPECT_EQ(utils::swapchain::GetPeakNits(&swapchain), c.peak);
  }
  // Names match whole and with their case: "hdr10" is known, but "HDR10" and the shortened "hdr"
  // are not.
  for (const char* unknown : {"", "HDR10", "hdr", "pq"}) {
    EXPECT_EQ(sim::DisplayColorSpaceByName(unknown), std::nullopt) << unknown;
  }
}

TEST(OutputDescription, CarriesTheDisplaysWholeDescription) {
  ResetHost();
  sim::Device device;
  sim::Swapchain swapchain(device, color_space::hdr10_st2084,
                           sim::MakeDisplay(sim::kDxgiColorSpaceHdr10, 1000.0f));
  const auto desc = utils::swapchain::GetDirectXOutputDesc1(&swapchain);
  // The fields are read through the optional below, so it must hold a value before the test goes
  // on.
  ASSERT_TRUE(desc.has_value());
  EXPECT_EQ(desc->color_space, sim::kDxgiColorSpaceHdr10);
  EXPECT_EQ(desc->bits_per_color, 10u);
  EXPECT_FLOAT_EQ(desc->red_primary[0], 0.708f);  // BT.2020 red
  // Index 0 is the x and index 1 the y chromaticity; 0.3290 is the y of the D65 white point.
  EXPECT_FLOAT_EQ(desc->white_point[1], 0.3290f);
  EXPECT_EQ(desc->max_luminance, 1000.0f);
  // Only the order of the luminances is fixed here: full-frame below peak, and the minimum above
  // zero. The exact figures may change without breaking the test.
  EXPECT_LT(desc->max_full_frame_luminance, desc->max_luminance);
  EXPECT_GT(desc->min_luminance, 0.0f);

  // A swap chain without a stand-in (a null swap chain here) fails the first step.
  EXPECT_EQ(utils::swapchain::GetDirectXOutputDesc1(nullptr), std::nullopt);
  EXPECT_EQ(utils::swapchain::GetPeakNits(nullptr), std::nullopt);
}

}  // namespace
}  // namespace luxara
