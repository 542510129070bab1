// The HDR analysis on swap chains its programs cannot read: the section says why and the add-on
// makes nothing on the game's device, whatever the API, colour space or format.
#include <gtest/gtest.h>

#include <string>

#include "addon/analysis.h"
#include "sim/device/device.h"
#include "sim/device/swapchain.h"

namespace luxara::tests {
namespace {

namespace api = reshade::api;
namespace analysis = starbolt::analysis;

struct UnreadableCase {
  const char* name;
  api::device_api device_api;
  api::color_space color_space;
  const char* reason;
};

class AnalysisUnreadable : public ::testing::TestWithParam<UnreadableCase> {
 protected:
  void SetUp() override { analysis::Attach(); }
  void TearDown() override { analysis::Detach(); }
};

TEST_P(AnalysisUnreadable, TheSectionSaysWhyAndNothingIsMade) {
  sim::Device device(GetParam().device_api);
  sim::Swapchain chain(device, GetParam().color_space, {});
  // A back buffer the device does not know: no format the programs read.
  chain.SetBackBuffers({api::resource{0x1234}});
  analysis::OnInitSwapchain(&chain, false);
  EXPECT_EQ(analysis::UnavailableReason(), GetParam().reason);
  analysis::viewSetting = 1.0f;
  analysis::OnPresent(nullptr, &chain, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(analysis::LatestFigures());
  analysis::viewSetting = 0.0f;
  analysis::OnDestroySwapchain(&chain, false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalysisUnreadable,
    ::testing::Values(UnreadableCase{"another_api", api::device_api::d3d11,
                                     api::color_space::hdr10_st2084,
                                     "the game's device is not Direct3D 12"},
                      UnreadableCase{"unknown_format", api::device_api::d3d12,
                                     api::color_space::hdr10_st2084,
                                     "a back buffer of format 0 in colour space 3 cannot be read"},
                      UnreadableCase{"hlg", api::device_api::d3d12, api::color_space::hdr10_hlg,
                                     "a back buffer of format 0 in colour space 4 cannot be read"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace luxara::tests
