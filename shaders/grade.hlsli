// The user's colour grade: exposure, contrast, highlights, shadows and saturation. The
// highlight and shadow curves are shared with the LuxaraDRT tone curve.
#ifndef LUXARA_GRADE_HLSLI
#define LUXARA_GRADE_HLSLI

#include "injected_block.hlsli"
#include "math.hlsli"
#include "matrices.hlsli"
#include "perceptual.hlsli"
#include "tone_map_switches.hlsli"

// Raises (H > 1) or lowers (H < 1) luminance above mid grey; t = y / 0.18 before contrast.
// Either way one power of t serves, with the exponent H or 2 - H (at least 1), taken from the
// logarithm the blend weight needs anyway.
float ApplyHighlights(float y, float t) {
  if (!HighlightsOn()) {
    return y;
  }
  const float highlights = injectedData.colorGradeHighlights;
  const float log2T = log2(t);
  const float w = Smootherstep(y > 0.18f ? saturate(log2T * 0.40421498f) : 0.0f);
  const bool raise = highlights > 1.0f;
  const float curved = 0.18f * exp2((raise ? highlights : 2.0f - highlights) * log2T);
  const float z = y + w * (curved - y);
  if (raise) {
    return z;
  }
  return z == 0.0f ? y : y * y / z;
}

// Raises (D > 1) or lowers (D < 1) luminance below mid grey, with one power of the exponent D or
// 2 - D (at least 1).
float ApplyShadows(float y) {
  if (!ShadowsOn()) {
    return y;
  }
  const float shadows = injectedData.colorGradeShadows;
  const float t = y / 0.18f;
  const float a = 0.18f * y;
  const float tt = max(t, 0.0f);
  // log2 t where the weight reads it (y > 0.01125, so t > 0).
  const float log2T = log2(tt);
  const float w = Smootherstep(y > 0.01125f ? saturate(-0.25f * log2T) : 1.0f);
  const float aOverT = DivideOr(a, tt, 0.0f);
  const bool raise = shadows > 1.0f;
  const float aOverR = DivideOr(a, exp2((raise ? shadows : 2.0f - shadows) * log2T), 0.0f);
  return y + w * y * (raise ? aOverR - aOverT : aOverT - aOverR);
}

// The grade of the Vanilla+ path on scene-linear BT.709.
float3 Grade(float3 c) {
  if (!GradeOn()) {
    return c;
  }
  c *= injectedData.colorGradeExposure;
  const float y = Luminance709(c);
  const float t = Pow(y / 0.18f, injectedData.colorGradeContrast);
  const float toned = ApplyShadows(ApplyHighlights(0.18f * t, t));
  c *= DivideOr(toned, y, 1.0f);
  if (SaturationOn()) {
    float3 lab = Bt709ToOklab(c);
    lab.yz *= injectedData.colorGradeSaturation;
    c = ClampAp1(OklabToBt709(lab));
  }
  return c;
}

#endif
