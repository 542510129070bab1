// The framework's template builder: what a row takes from the record defaults, its template and
// the mod's override, and the one error it reports.
#include "templates/settings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace luxara::templates::settings {
namespace {

TEST(SettingTemplates, OverrideBeatsTemplateBeatsRecordDefaults) {
  float field = 0.0f;
  const std::vector<Setting> rows = CreateDefaultSettings({
      {"ColorGradeContrast", {.binding = &field, .default_value = 10.0f, .label = "Punch"}},
      {"ToneMapGammaCorrection", {.default_value = 2.0f, .tooltip = "Own words"}},
  });
  ASSERT_EQ(rows.size(), 3u);

  // The mode row comes first, from its template alone: not resettable, global.
  EXPECT_EQ(rows[0].key, "SettingsMode");
  EXPECT_FALSE(rows[0].can_reset);
  EXPECT_TRUE(rows[0].is_global);
  EXPECT_EQ(rows[0].binding, &settingsMode);

  const Setting& contrast = rows[1];
  EXPECT_EQ(contrast.key, "ColorGradeContrast");
  EXPECT_EQ(contrast.label, "Punch");            // override
  EXPECT_EQ(contrast.section, "Color Grading");  // template
  EXPECT_EQ(contrast.binding, &field);
  EXPECT_EQ(contrast.default_value, 10.0f);
  EXPECT_EQ(contrast.value, 10.0f);  // current values start at the resulting default
  EXPECT_EQ(contrast.value_as_int, 10);
  EXPECT_TRUE(contrast.can_reset);               // overridden rows are resettable
  EXPECT_FLOAT_EQ(contrast.parse(50.0f), 1.0f);  // the template's transform
  EXPECT_EQ(contrast.tooltip, "");               // record default

  const Setting& gamma = rows[2];
  EXPECT_EQ(gamma.tooltip, "Own words");
  EXPECT_EQ(gamma.value_as_int, 2);
  // Empty labels in an override count as absent: the template's options stay.
  EXPECT_EQ(gamma.labels, (std::vector<std::string>{"Off", "2.2", "BT.1886"}));
}

TEST(SettingTemplates, KeyWithoutTemplateIsAnError) {
  try {
    CreateDefaultSettings({{"ColorGradeExposure", {}}, {"ToneMapPeakNit", {}}});
    FAIL() << "no error for a key without a template";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Unknown setting key: ToneMapPeakNit");
  }
}

TEST(SettingTemplates, EveryFrameworkKeyHasATemplate) {
  const char* keys[] = {
      "SettingsMode",
      "ToneMapType",
      "ToneMapPeakNits",
      "ToneMapGameNits",
      "ToneMapUINits",
      "ToneMapGammaCorrection",
      "ToneMapScaling",
      "ToneMapWorkingColorSpace",
      "ToneMapHueProcessor",
      "ToneMapHueCorrection",
      "ToneMapHueShift",
      "ToneMapClampColorSpace",
      "ToneMapClampPeak",
      "ToneMapWhiteClip",
      "ColorGradeExposure",
      "ColorGradeHighlights",
      "ColorGradeShadows",
      "ColorGradeContrast",
      "ColorGradeSaturation",
      "ColorGradeHighlightSaturation",
      "ColorGradeBlowout",
      "ColorGradeFlare",
      "SceneGradeStrength",
      "SceneGradeHueCorrection",
      "SceneGradeHueShift",
      "SceneGradeSaturationCorrection",
      "SceneGradeBlowoutRestoration",
      "FxBloom",
      "FxVignette",
  };
  for (const char* key : keys) {
    const PartialSetting* found = FindTemplate(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->key, key);
  }
  EXPECT_EQ(FindTemplate("FxChromaticAberration"), nullptr);
}

}  // namespace
}  // namespace luxara::templates::settings
