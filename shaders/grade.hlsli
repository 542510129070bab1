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
float ApplyHighlights(float y, float t) {
  if (!HighlightsOn()) {
    return y;
  }
  const float highlights = injectedData.colorGradeHighlights;
  const float w = Smootherstep(y > 0.18f ? saturate(log2(t) * 0.40421498f) : 0.0f);
  if (highlights > 1.0f) {
    return y + w * (0.18f * Pow(t, highlights) - y);
  }
  const float z = y + w * (0.18f * Pow(t, 2.0f - highlights) - y);
  return z == 0.0f ? y : y * y / z;
}

// Raises (D > 1) or lowers (D < 1) luminance below mid grey.
float ApplyShadows(float y) {
  if (!ShadowsOn()) {
    return y;
  }
  const float shadows = injectedData.colorGradeShadows;
  const float t = y / 0.18f;
  const float a = 0.18f * y;
  const float w = Smootherstep(y > 0.01125f ? saturate(-0.25f * log2(t)) : 1.0f);
  const float tt = max(t, 0.0f);
  const float aOverT = DivideOr(a, tt, 0.0f);
  if (shadows > 1.0f) {
    return y + w * y * (DivideOr(a, Pow(tt, shadows), 0.0f) - aOverT);
  }
  return y + w * y * (aOverT - DivideOr(a, Pow(tt, 2.0f - shadows), 0.0f));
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
