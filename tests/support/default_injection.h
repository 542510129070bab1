// The settings block as the add-on writes it at first load (every row at its default) with the
// game in HDR: the starting point of the GPU program tests and of the bench's figures.
#pragma once

#include "addon/injection.h"

namespace luxara::tests {

inline starbolt::ShaderInjectData DefaultInjection(
    float toneMapType = starbolt::kToneMapLuxaraDrt) {
  starbolt::ShaderInjectData d{};
  d.peakWhiteNits = 1000.0f;
  d.gameWhiteNits = 203.0f;
  d.uiWhiteNits = 203.0f;
  d.toneMapType = toneMapType;
  d.colorGradeExposure = 1.0f;
  d.colorGradeHighlights = 1.0f;
  d.colorGradeShadows = 1.0f;
  d.colorGradeContrast = 1.0f;
  d.colorGradeSaturation = 1.0f;
  d.colorGradeHighlightSaturation = 1.0f;
  d.gammaCorrection = 1.0f;
  const starbolt::GamePeakSolution solution =
      starbolt::SolveGamePeak(d.gameWhiteNits, d.peakWhiteNits);
  d.gamePeakInput = solution.game_peak_input;
  d.highlightExtension = solution.highlight_extension;
  d.rollOff = starbolt::kRollOffReinhard;
  d.bloomStrength = 1.0f;
  d.chromaticAberrationStrength = 1.0f;
  d.vignetteStrength = 1.0f;
  d.gameHdrOn = 1.0f;
  return d;
}

}  // namespace luxara::tests
