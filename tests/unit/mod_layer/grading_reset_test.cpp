// The template buttons and the preset-off action: the values every row has afterwards, run
// through the buttons' own rows as the overlay would.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "addon/grading_reset.h"
#include "tests/unit/mod_layer/mod_settings_fixture.h"

namespace luxara::starbolt::testing {
namespace {

namespace settings = utils::settings;

// Every keyed row moved away from its default, as a user would leave them.
const std::vector<std::pair<std::string_view, float>> kUserValues = {
    {"SettingsMode", 2},
    {"ToneMapType", 1},
    {"ToneMapPeakNits", 700},
    {"ToneMapGameNits", 400},
    {"ToneMapUINits", 300},
    {"ToneMapGammaCorrection", 2},
    {"ToneMapRollOff", 0},
    {"SdrColors", 30},
    {"HighlightColors", 1},
    {"ColorGradeExposure", 1.5f},
    {"ColorGradeHighlights", 70},
    {"ColorGradeShadows", 40},
    {"ColorGradeContrast", 60},
    {"ColorGradeSaturation", 20},
    {"ColorGradeHighlightSaturation", 80},
    {"ColorGradeBlowout", 35},
    {"FxBloom", 90},
    {"FxChromaticAberration", 10},
    {"FxVignette", 0},
};

std::map<std::string, float> KeyedValues() {
  std::map<std::string, float> values;
  for (const settings::Setting* row : AdjustedTable()) {
    if (!row->key.empty()) {
      values[row->key] = row->GetValue();
    }
  }
  return values;
}

class GradingResetTest : public ModSettingsTest {
 protected:
  void SetUp() override {
    ModSettingsTest::SetUp();
    ASSERT_TRUE(settings::UpdateSettings(kUserValues));
  }

  // The display's peak as the first swap chain reports it: Peak Brightness becomes resettable.
  void FirstSwapchainReportsPeak(float nits) {
    settings::Setting& peak = Row("ToneMapPeakNits");
    peak.can_reset = true;
    peak.default_value = nits;
  }
};

struct ActionCase {
  const char* name;
  void (*run)();
  std::map<std::string, float> expected;
};

void ClickRow(const char* label) {
  settings::Setting& row = Row(label);
  // A click marks the row changed, and the overlay then runs its change action.
  ASSERT_TRUE(row.on_click());
  row.on_change();
}

const std::map<std::string, float> kDefaultsKeepingBrightness = {
    {"SettingsMode", 2},
    {"ToneMapType", 2},
    {"ToneMapPeakNits", 700},
    {"ToneMapGameNits", 400},
    {"ToneMapUINits", 300},
    {"ToneMapGammaCorrection", 1},
    {"ToneMapRollOff", 1},
    {"SdrColors", 100},
    {"HighlightColors", 0},
    {"ColorGradeExposure", 1},
    {"ColorGradeHighlights", 50},
    {"ColorGradeShadows", 50},
    {"ColorGradeContrast", 50},
    {"ColorGradeSaturation", 50},
    {"ColorGradeHighlightSaturation", 50},
    {"ColorGradeBlowout", 0},
    {"FxBloom", 50},
    {"FxChromaticAberration", 50},
    {"FxVignette", 50},
    {"AnalysisView", 0},
};

std::map<std::string, float> With(std::map<std::string, float> values,
                                  std::initializer_list<std::pair<const std::string, float>> set) {
  for (const auto& [key, value] : set) {
    values[key] = value;
  }
  return values;
}

TEST_F(GradingResetTest, EachActionLeavesTheRowsAsDescribed) {
  const ActionCase cases[] = {
      // Before the first swap chain Peak Brightness is not resettable and keeps 700.
      {"Reset All", [] { ClickRow("Reset All"); },
       With(kDefaultsKeepingBrightness, {{"ToneMapGameNits", 203}, {"ToneMapUINits", 203}})},
      {"Match SDR", [] { ClickRow("Match SDR"); },
       With(kDefaultsKeepingBrightness, {{"HighlightColors", 1}})},
      {"Match HDR", [] { ClickRow("Match HDR"); },
       With(kDefaultsKeepingBrightness, {{"ToneMapType", 1}})},
      {"preset off", ApplyPresetOff,
       With(kDefaultsKeepingBrightness, {{"ToneMapType", 0}, {"ToneMapGammaCorrection", 0}})},
  };
  for (const ActionCase& c : cases) {
    ASSERT_TRUE(settings::UpdateSettings(kUserValues));
    c.run();
    EXPECT_EQ(KeyedValues(), c.expected) << c.name;
  }
}

TEST_F(GradingResetTest, ResetAllTakesTheDetectedPeakOnceASwapchainReportedIt) {
  FirstSwapchainReportsPeak(800);
  ClickRow("Reset All");
  EXPECT_EQ(Row("ToneMapPeakNits").GetValue(), 800.0f);
  EXPECT_EQ(shaderInjection.peakWhiteNits, 800.0f);
  // The game-brightness solve ran against the new peak: 203 nits at peak 800 (reference value
  // computed independently).
  EXPECT_EQ(shaderInjection.gameWhiteNits, 203.0f);
  EXPECT_NEAR(shaderInjection.highlightExtension, 0.9760502633868259, 1e-6);
}

TEST_F(GradingResetTest, MatchButtonsSolveAgainstTheKeptPeak) {
  // With a resettable peak the reset moves it to 800 first; the kept 700 must be back in place
  // before Game Brightness is solved again.
  FirstSwapchainReportsPeak(800);
  for (const char* button : {"Match SDR", "Match HDR"}) {
    ASSERT_TRUE(settings::UpdateSettings(kUserValues));
    ClickRow(button);
    EXPECT_EQ(shaderInjection.peakWhiteNits, 700.0f) << button;
    EXPECT_EQ(shaderInjection.gameWhiteNits, 400.0f) << button;
    EXPECT_EQ(shaderInjection.uiWhiteNits, 300.0f) << button;
    // Game brightness 400 is above what the game's curve reaches at scene 1.0, so the input
    // sits at the top of its range; the extension is for peak 700 (reference values computed
    // independently).
    EXPECT_NEAR(shaderInjection.gamePeakInput, 20000.0f, 0.01f) << button;
    EXPECT_NEAR(shaderInjection.highlightExtension, 0.686393062003886, 1e-6) << button;
  }
}

TEST_F(GradingResetTest, FieldsFollowTheActions) {
  struct Case {
    const char* name;
    void (*run)();
    float tone_map_type;
    float gamma_correction;
    float highlight_colors;
  };
  const Case cases[] = {
      {"Match HDR", [] { ClickRow("Match HDR"); }, 4.0f, 1.0f, 0.0f},
      {"Match SDR", [] { ClickRow("Match SDR"); }, 3.0f, 1.0f, 1.0f},
      {"preset off", ApplyPresetOff, 0.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(settings::UpdateSettings(kUserValues));
    c.run();
    EXPECT_EQ(shaderInjection.toneMapType, c.tone_map_type) << c.name;
    EXPECT_EQ(shaderInjection.gammaCorrection, c.gamma_correction) << c.name;
    EXPECT_EQ(shaderInjection.highlightColors, c.highlight_colors) << c.name;
    EXPECT_EQ(shaderInjection.rollOff, 1.0f) << c.name;
    EXPECT_EQ(shaderInjection.vanillaPlusColorShare, 0.0f) << c.name;
    EXPECT_EQ(shaderInjection.bloomStrength, 1.0f) << c.name;
  }
}

}  // namespace
}  // namespace luxara::starbolt::testing
