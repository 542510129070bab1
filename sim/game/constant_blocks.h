// The game's constant blocks as its programs read them: ToneMapCB (b2 of the lens-effects and
// tone-map passes, 192 bytes) and MiscCB (b2 of the LUT builders, 64 bytes), member for member
// as shaders/tone_map_cb.hlsli and shaders/misc_cb.hlsli declare them.
#pragma once

#include <cstdint>

namespace luxara::sim::game {

struct ToneMapCB {
  float invOutputSize[2] = {0.0f, 0.0f};
  int32_t mirrorWidth = 0;
  int32_t unused0 = 0;
  int32_t pixelOffset[2] = {0, 0};
  int32_t unused1[2] = {0, 0};
  float grainScale = 1.0f;
  float grainStrength = 0.0f;
  float grainPhase = 0.0f;
  float aspectScale = 1.0f;
  float exposureScale = 1.0f;
  float vignetteScaleX = 1.0f;
  float vignetteScaleY = 1.0f;
  float vignetteRadius = 2.0f;
  float filterWeightCentre = 1.0f;
  float filterWeightEdge = 0.0f;
  float filterWeightCorner = 0.0f;
  float outputGamma = 2.4f;
  float unused2 = 0.0f;
  float caStrength = 0.0f;
  float caRadialScale = 0.0f;
  float caRadialOffset = 0.0f;
  float uiScale[2] = {2.0f, 2.0f};
  float uiOffset[2] = {-1.0f, -1.0f};
  float finalLutStrength = 0.0f;
  float sCurveStrength = 0.0f;
  float lutOutputScale = 1.0f;
  float lutOutputScaleOn = 0.0f;
  float outputNits = 300.0f;
  float unused3[3] = {0.0f, 0.0f, 0.0f};
  float unused6 = 0.0f;
  int32_t unused7 = 0;
  float flareOffset[2] = {0.0f, 0.0f};
  float unused8 = 0.0f;
  float bloomOn = 0.0f;
  float grainOn = 0.0f;
  float filterOn = 0.0f;
  float caOn = 0.0f;
  float flareOn = 0.0f;
  float sceneOutputOn = 0.0f;
  float unused9 = 0.0f;
};
static_assert(sizeof(ToneMapCB) == 192);

struct MiscCB {
  float unused0[2] = {0.0f, 0.0f};
  float monochrome = 0.0f;
  float unused1 = 0.0f;
  float lutWeights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float lutPeakParam = 1.0f;
  float lutNitsScale = 300.0f;
  float lutToe = 1e-4f;
  float unused2 = 0.0f;
  float unused3[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(MiscCB) == 64);

}  // namespace luxara::sim::game
