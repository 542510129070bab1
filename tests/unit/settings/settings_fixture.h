// Shared set-up of the settings suite: a recording ImGui table the module draws with, an empty
// in-memory host configuration, and the module detached again after each test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/recording_imgui.h"
#include "tests/unit/settings/fake_host.h"
#include "utils/settings.h"
#include "utils/use_reason.h"

namespace luxara::testing {

namespace settings = utils::settings;
using settings::Setting;
using settings::SettingTable;
using settings::SettingValueType;

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { FakeHost::Instance().Reset(); }

  void TearDown() override { settings::Use(utils::kDetach, nullptr, nullptr, {}, {}); }

  void Attach(std::function<void()> on_preset_off = {},
              std::function<void()> on_preset_changed = {}) {
    settings::Use(utils::kAttach, &table_, &imgui_.table(), std::move(on_preset_off),
                  std::move(on_preset_changed));
  }

  // One overlay frame, recorded from scratch; every ImGui stack must end where it began.
  void DrawFrame() {
    imgui_.ClearCalls();
    settings::DrawOverlay(nullptr);
    EXPECT_EQ(imgui_.UnbalancedStacks(), "");
  }

  // Moves the preset selector to `preset` in one frame.
  void SelectPreset(int preset) {
    imgui_.ScriptSliderInt("Preset", preset);
    DrawFrame();
    ASSERT_EQ(settings::CurrentPreset(), preset);
  }

  FakeHost& host_ = FakeHost::Instance();
  RecordingImGui imgui_;
  SettingTable table_;
};

}  // namespace luxara::testing
