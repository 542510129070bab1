// The panel drawn on the overlay thread while the mod's own writers run where the host runs
// them: the present handler deciding gameHdrOn on the presenting thread, and the Peak Brightness
// default making its row resettable on the thread that creates swap chains. Meant to run under
// the thread sanitizer as well, which reports any read of theirs that the panel makes unguarded.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "addon/game_probes.h"
#include "addon/injection.h"
#include "tests/support/recording_imgui.h"
#include "tests/unit/game_probes/fake_swapchain.h"
#include "utils/settings.h"
#include "utils/use_reason.h"

namespace luxara::starbolt {
namespace {

using reshade::api::device_api;
using testing::RecordingImGui;
namespace settings = utils::settings;

constexpr uint32_t kHdr10 = 12;
constexpr const char* kResetGlyph = "\xEF\x83\xA2";

class PanelThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override { settings::Use(utils::kAttach, &table_, &ui_.table(), {}, {}); }
  void TearDown() override {
    settings::Use(utils::kDetach, &table_, nullptr, {}, {});
    std::atomic_ref<float>(shaderInjection.gameHdrOn).store(0.0f);
  }

  void DrawFrame() {
    ui_.ClearCalls();
    settings::DrawOverlay(nullptr);
    ASSERT_EQ(ui_.UnbalancedStacks(), "");
  }

  // The colour the Output Mode row gave its "HDR" caption.
  std::string HdrCaptionColour() const {
    for (const testing::ImGuiCall* call : ui_.CallsNamed("AddText")) {
      if (call->Arg(0) == "HDR") {
        return call->Arg(4);
      }
    }
    return "not drawn";
  }

  std::string Colour(imgui::ImGuiCol index) const {
    return std::to_string(ui_.table().GetColorU32(index, 1.0f));
  }

  RecordingImGui ui_;
  settings::Setting output_mode_{.key = "OutputMode",
                                 .value_type = settings::SettingValueType::CUSTOM,
                                 .label = "Output Mode",
                                 .on_draw = DrawOutputModeRow};
  settings::Setting peak_{.key = "ToneMapPeakNits",
                          .default_value = 400.0f,
                          .label = "Peak Brightness",
                          .min = 48.0f,
                          .max = 4000.0f};
  settings::SettingTable table_{&output_mode_, &peak_};
};

TEST_F(PanelThreadsTest, PanelDrawsWhilePresentAndSwapchainCreationChangeWhatItShows) {
  testing::FakeSwapchain swapchain(device_api::d3d12, kHdr10, 800.0f);
  std::atomic<bool> drawing{true};
  std::atomic<int> presents{0};
  std::atomic<int> defaults{0};
  std::thread presenter([&] {
    while (drawing.load()) {
      OnPresent(nullptr, &swapchain, nullptr, nullptr, 0, nullptr);
      presents.fetch_add(1);
    }
  });
  std::thread swapchain_creator([&] {
    while (drawing.load()) {
      SetPeakBrightnessDefault(&swapchain);
      defaults.fetch_add(1);
    }
  });

  const std::string sdr = Colour(imgui::ImGuiCol_TextDisabled);
  const std::string hdr = Colour(imgui::ImGuiCol_Text);
  constexpr int kFrames = 200;
  // Draw until both writers have run many times beside the frames, however busy the machine.
  constexpr int kWrites = 50;
  for (int frame = 0; frame < kFrames || presents.load() < kWrites || defaults.load() < kWrites;
       ++frame) {
    DrawFrame();
    const std::string caption = HdrCaptionColour();
    ASSERT_TRUE(caption == sdr || caption == hdr) << "frame " << frame << ": " << caption;
  }
  drawing.store(false);
  presenter.join();
  swapchain_creator.join();

  // Once both writers have run, the panel shows what they wrote.
  DrawFrame();
  EXPECT_EQ(HdrCaptionColour(), hdr) << "the game presents in HDR";
  EXPECT_NE(ui_.Find("Button", kResetGlyph), nullptr) << "Peak Brightness became resettable";
  EXPECT_EQ(peak_.default_value, 800.0f);
}

}  // namespace
}  // namespace luxara::starbolt
