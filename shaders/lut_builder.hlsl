// The five builders of GameLut: the game's HDR curve on the log-spaced grid, blended with
// LUXARA_LUT_COUNT (0 to 4) of the game's grading LUTs, shadows lifted, divided by k, and k
// packed into the alpha of the first 16 texels for the tone-map pass.
#include "aces.hlsli"
#include "game_curve.hlsli"
#include "game_lut.hlsli"
#include "lut_grading.hlsli"
#include "misc_cb.hlsli"

#ifndef LUXARA_LUT_COUNT
#error "LUXARA_LUT_COUNT must be 0 to 4"
#endif

#if LUXARA_LUT_COUNT > 0
SamplerState lutSampler : register(s2);
Texture3D<float3> gradingLut0 : register(t5);
#endif
#if LUXARA_LUT_COUNT > 1
Texture3D<float3> gradingLut1 : register(t6);
#endif
#if LUXARA_LUT_COUNT > 2
Texture3D<float3> gradingLut2 : register(t7);
#endif
#if LUXARA_LUT_COUNT > 3
Texture3D<float3> gradingLut3 : register(t8);
#endif

RWTexture3D<float4> gameLut : register(u0);

#if LUXARA_LUT_COUNT > 0
// The weighted sum of the grading LUTs at n, plus n itself for what the weights leave over.
float3 BlendGradingLuts(float3 n) {
  const float3 coordinate = GradingLutCoordinate(n);
  const float4 w = miscCB.lutWeights;
  float3 blend = w.x * gradingLut0.SampleLevel(lutSampler, coordinate, 0.0f);
  float weightSum = w.x;
#if LUXARA_LUT_COUNT > 1
  blend += w.y * gradingLut1.SampleLevel(lutSampler, coordinate, 0.0f);
  weightSum += w.y;
#endif
#if LUXARA_LUT_COUNT > 2
  blend += w.z * gradingLut2.SampleLevel(lutSampler, coordinate, 0.0f);
  weightSum += w.z;
#endif
#if LUXARA_LUT_COUNT > 3
  blend += w.w * gradingLut3.SampleLevel(lutSampler, coordinate, 0.0f);
  weightSum += w.w;
#endif
  return blend + saturate(1.0f - weightSum) * n;
}
#endif

// HLSL attributes and semantics are beyond the formatter.
// clang-format off
[numthreads(8, 8, 1)]
void main(uint3 texel : SV_DispatchThreadID) {
  // clang-format on
  const float k = miscCB.lutPeakParam;
  const float nitsScale = miscCB.lutNitsScale;
  const float curveK = CurveKFromPeakParam(k, nitsScale);
  const float3 v =
      GameHdrCurve(AcesRrtOutput(GameLutGridValue(texel)), curveK, miscCB.lutToe, nitsScale);

#if LUXARA_LUT_COUNT == 0
  const float3 rgb = v / k;
#else
  // Grading LUTs cover 0..1: grade the normalised colour and scale back.
  const float3 range = max(v, 1.0f);
  const float3 n = v / range;
  float3 rgb = ShadowLift(BlendGradingLuts(n), n) * range / k;
  if (miscCB.monochrome != 0.0f) {
    rgb = dot(rgb, Y709_EFFECTS);
  }
#endif

#ifdef LUXARA_VANILLA
  const float alpha = 1.0f;
#else
  const float alpha = GameLutAlpha(texel, k);
#endif
  gameLut[texel] = float4(rgb, alpha);
}
