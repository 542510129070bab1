/*
 * Rewrites groups of setting rows by key through the settings module. The two Match actions reset
 * the table while carrying three brightness values across, then change one row on top, so that
 * override has to come last. ApplyPresetOff writes a fixed list and resets nothing.
 */
#include "addon/grading_reset.h"

#include "templates/settings.h"
#include "utils/settings.h"

namespace luxara::starbolt {

namespace settings = utils::settings;

namespace {

float ValueOf(const char* key) {
  // A key without a row reads as 0 instead of failing.
  const settings::Setting* row = settings::FindSetting(key);
  return row != nullptr ? row->GetValue() : 0.0f;
}

using templates::settings::kGameNitsKey;
using templates::settings::kPeakNitsKey;

void KeepBrightnessAndReset() {
  // All three values must be read before the reset, which may replace them with defaults.
  const float peak = ValueOf(kPeakNitsKey);
  const float game = ValueOf(kGameNitsKey);
  const float ui = ValueOf("ToneMapUINits");
  settings::ResetSettings(false);
  settings::UpdateSettings({{kPeakNitsKey, peak}, {kGameNitsKey, game}, {"ToneMapUINits", ui}});
}

}  // namespace

void ResetAll() {
  settings::ResetSettings(false);
}

void MatchSdr() {
  KeepBrightnessAndReset();
  settings::UpdateSettings({{"HighlightColors", 1.0f}});
}

void MatchHdr() {
  KeepBrightnessAndReset();
  settings::UpdateSettings({{"ToneMapType", 1.0f}});
}

void ApplyPresetOff() {
  settings::UpdateSettings({
      {"ToneMapType", 0.0f},
      {"ToneMapGammaCorrection", 0.0f},
      {"ToneMapRollOff", 1.0f},
      {"SdrColors", 100.0f},
      {"HighlightColors", 0.0f},
      {"ColorGradeExposure", 1.0f},
      {"ColorGradeHighlights", 50.0f},
      {"ColorGradeShadows", 50.0f},
      {"ColorGradeContrast", 50.0f},
      {"ColorGradeSaturation", 50.0f},
      {"ColorGradeHighlightSaturation", 50.0f},
      {"ColorGradeBlowout", 0.0f},
      {"FxBloom", 50.0f},
      {"FxChromaticAberration", 50.0f},
      {"FxVignette", 50.0f},
  });
}

}  // namespace luxara::starbolt
