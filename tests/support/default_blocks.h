// The two constant blocks the GPU program tests and the bench's figures start from: the add-on's
// settings block at its defaults, and the game's tone-map constants of a plausible HDR frame.
#pragma once

#include <cstdint>

#include "addon/injection.h"
#include "sim/game/constant_blocks.h"

namespace luxara::tests {

// The settings block as the add-on writes it at first load (every row at its default) with the
// game in HDR.
inline starbolt::ShaderInjectData DefaultInjection(
    float toneMapType = starbolt::kToneMapLuxaraDrt) {
  constexpr float kPeakNits = 1000.0f;
  constexpr float kGameNits = 203.0f;
  const starbolt::GamePeakSolution solved = starbolt::SolveGamePeak(kGameNits, kPeakNits);
  // Every field in block order; the grade at neutral, blowout and the two colour shares at 0.
  return {.peakWhiteNits = kPeakNits,
          .gameWhiteNits = kGameNits,
          .uiWhiteNits = 203.0f,
          .toneMapType = toneMapType,
          .colorGradeExposure = 1.0f,
          .colorGradeHighlights = 1.0f,
          .colorGradeShadows = 1.0f,
          .colorGradeContrast = 1.0f,
          .colorGradeSaturation = 1.0f,
          .colorGradeHighlightSaturation = 1.0f,
          .colorGradeBlowout = 0.0f,
          .gammaCorrection = 1.0f,
          .gamePeakInput = solved.game_peak_input,
          .highlightExtension = solved.highlight_extension,
          .rollOff = starbolt::kRollOffReinhard,
          .vanillaPlusColorShare = 0.0f,
          .highlightColors = 0.0f,
          .bloomStrength = 1.0f,
          .chromaticAberrationStrength = 1.0f,
          .vignetteStrength = 1.0f,
          .gameHdrOn = 1.0f};
}

// The game's tone-map constants for a width x height frame in HDR with every effect on: film
// grain, a vignette and the local-contrast filter (whose weights cancel on a flat field),
// chromatic aberration, a final grading LUT at half strength, flare and bloom.
inline sim::game::ToneMapCB PlausibleFrameConstants(uint32_t width, uint32_t height) {
  const float aspect = static_cast<float>(height) / static_cast<float>(width);
  sim::game::ToneMapCB c;
  c.invOutputSize[0] = 1.0f / static_cast<float>(width);
  c.invOutputSize[1] = 1.0f / static_cast<float>(height);
  c.grainScale = 2.0f;
  c.grainStrength = 0.3f;
  c.grainPhase = 0.37f;
  c.aspectScale = aspect;
  c.exposureScale = 0.8f;
  c.vignetteScaleX = 1.0f;
  c.vignetteScaleY = aspect;
  c.vignetteRadius = 0.6f;
  c.filterWeightCentre = 0.6f;
  c.filterWeightEdge = 0.07f;
  c.filterWeightCorner = 0.03f;
  c.outputGamma = 2.4f;
  c.caStrength = 0.05f;
  c.caRadialScale = 1.0f;
  c.caRadialOffset = 0.1f;
  c.finalLutStrength = 0.5f;
  c.sCurveStrength = 0.2f;
  c.lutOutputScale = 1.25f;
  c.lutOutputScaleOn = 1.0f;
  c.outputNits = 300.0f;
  c.flareOffset[0] = 0.05f;
  c.flareOffset[1] = -0.03f;
  c.bloomOn = 1.0f;
  c.grainOn = 1.0f;
  c.filterOn = 1.0f;
  c.caOn = 1.0f;
  c.flareOn = 1.0f;
  c.sceneOutputOn = 1.0f;
  return c;
}

}  // namespace luxara::tests
