// Driving a panel with scripted input: a small panel drawn through the host table the way the
// settings overlay draws its rows, changed only by the driver's mouse and keyboard.
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/imgui/panel_driver.h"
#include "tests/integration/overlay/overlay_fixture.h"

namespace luxara::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Draws a small settings panel through the host's function table and lets a PanelDriver change it
// by scripted input. The widgets write straight into the fixture's members, so a test acts through
// the driver and then compares those members. Draw scopes a setting row by the ID "##Key" plus its
// key and a reset button by "##Reset" plus the same key; the driver is asked for rows and resets
// by that bare key. Tests call Driver(), which draws a fresh frame before the driver is handed the
// window.
class PanelDriverTest : public OverlayTest {
 protected:
  void SetUp() override {
    OverlayTest::SetUp();
    Frame([this](const imgui::FunctionTable& t) { Draw(t); });
  }

  void Draw(const imgui::FunctionTable& t) {
    static const char* const kModes[] = {"Vanilla", "Vanilla+", "LuxaraDRT"};
    static const char* const kPresets[] = {"Off", "Preset #1", "Preset #2", "Preset #3"};
    // Drawn outside a "##Key" scope, so it is not among the rows the driver lists;
    // CurrentPresetName() reads it instead. The name serves as the format string, so the slider
    // shows it in place of the number, and preset must stay within 0 to 3 to index kPresets.
    t.SliderInt("Preset", &preset, 0, 3, kPresets[preset], imgui::ImGuiSliderFlags_NoInput);
    t.PushID("##KeyToneMapPeakNits");
    t.SliderFloat("Peak Brightness", &peak, 80.0f, 4000.0f, "%.0f nits", 0);
    t.PopID();
    t.SameLine(0, -1);
    t.PushID("##ResetToneMapPeakNits");
    if (t.Button("\xef\x83\xa2", {0, 0}))
      peak = 1000.0f;
    t.PopID();
    t.PushID("##KeyToneMapType");
    t.SliderInt("Tone Mapper", &mode, 0, 2, kModes[mode], imgui::ImGuiSliderFlags_NoInput);
    t.PopID();
    t.PushID("##KeyFxBloom");
    // The disabled block leaves the row readable but not changeable: it is listed with its value,
    // while SetRow reports it as greyed out.
    t.BeginDisabled(true);
    t.SliderFloat("Bloom", &bloom, 0.0f, 100.0f, "%.0f%%", 0);
    t.EndDisabled();
    t.PopID();
    // This scope and the next have a key but no slider, so Rows() gives three rows rather than
    // five.
    t.PushID("##KeyBuild: today");
    imgui::Text(t, "Build: today");
    t.PopID();
    t.PushID("##KeyReset All");
    if (t.Button("Reset All", {0, 0}))
      ++resets;
    t.PopID();
  }

  sim::imgui::PanelDriver Driver() {
    Frame([this](const imgui::FunctionTable& t) { Draw(t); });
    return sim::imgui::PanelDriver(*window);
  }

  int preset = 1;
  float peak = 1000.0f;
  int mode = 0;
  float bloom = 50.0f;
  int resets = 0;
};

TEST_F(PanelDriverTest, ReadsRowsWithKeysCaptionsAndShownValues) {
  sim::imgui::PanelDriver driver = Driver();
  const auto rows = driver.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].key, "ToneMapPeakNits");
  EXPECT_EQ(rows[0].caption, "Peak Brightness");
  EXPECT_EQ(rows[0].shown, "1000 nits");
  EXPECT_EQ(rows[1].shown, "Vanilla");
  EXPECT_EQ(rows[2].shown, "50%");
  EXPECT_TRUE(rows[2].disabled);
  EXPECT_EQ(driver.CurrentPresetName(), "Preset #1");
}

TEST_F(PanelDriverTest, SetsSlidersThroughTheWidgets) {
  struct Case {
    const char* key;
    const char* text;
    float peak;
    int mode;
  };
  // The cases build on one another: 612.5 is entered once and must survive the three tone mapper
  // changes after it. It is also kept whole although "%.0f" shows no decimals.
  const Case cases[] = {
      {"ToneMapPeakNits", "2500", 2500.0f, 0}, {"ToneMapPeakNits", "80", 80.0f, 0},
      {"ToneMapPeakNits", "612.5", 612.5f, 0}, {"ToneMapType", "2", 612.5f, 2},
      {"ToneMapType", "1", 612.5f, 1},         {"ToneMapType", "0", 612.5f, 0},
  };
  sim::imgui::PanelDriver driver = Driver();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    std::string error;
    EXPECT_TRUE(driver.SetRow(c.key, c.text, error)) << error;
    EXPECT_EQ(peak, c.peak);
    EXPECT_EQ(mode, c.mode);
  }
}

TEST_F(PanelDriverTest, RefusesWhatAUserCouldNotSet) {
  struct Case {
    const char* key;
    const char* text;
    const char* error;
  };
  // 12000 must be refused, not clamped to 4000. For FxBloom, 10 lies inside the slider's range, so
  // that refusal has to come from the disabled block.
  const Case cases[] = {
      {"ToneMapPeakNit", "1000", "unknown setting key \"ToneMapPeakNit\""},
      {"Reset All", "1", "unknown setting key"},
      {"ToneMapPeakNits", "12000", "takes 80 to 4000"},
      {"ToneMapPeakNits", "bright", "not a number"},
      {"ToneMapType", "1.5", "not a whole number"},
      {"ToneMapType", "3", "takes 0 to 2"},
      {"FxBloom", "10", "greyed out"},
  };
  sim::imgui::PanelDriver driver = Driver();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string error;
    EXPECT_FALSE(driver.SetRow(c.key, c.text, error));
    EXPECT_THAT(error, HasSubstr(c.error));
  }
  EXPECT_EQ(peak, 1000.0f);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(bloom, 50.0f);
}

TEST_F(PanelDriverTest, SelectsPresetsAndClicksButtons) {
  sim::imgui::PanelDriver driver = Driver();
  std::string error;
  // Starting from 1, the steps are +2, -3, +2 and -1, so both directions and both ends are
  // covered.
  for (int target : {3, 0, 2, 1}) {
    ASSERT_TRUE(driver.SelectPreset(target, error)) << error;
    EXPECT_EQ(preset, target);
  }
  EXPECT_FALSE(driver.SelectPreset(4, error));
  // Moves the peak off its default first, since a reset from 1000 to 1000 would prove nothing.
  ASSERT_TRUE(driver.SetRow("ToneMapPeakNits", "300", error)) << error;
  ASSERT_TRUE(driver.ClickReset("ToneMapPeakNits", error)) << error;
  EXPECT_EQ(peak, 1000.0f);
  ASSERT_TRUE(driver.ClickButton("Reset All", error)) << error;
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(driver.ClickReset("ToneMapType", error));
}

}  // namespace
}  // namespace luxara::testing
