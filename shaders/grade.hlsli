// The user's colour grade: exposure, contrast, highlights, shadows and saturation. The
// highlight and shadow curves are shared with the LuxaraDRT tone curve.
#ifndef LUXARA_GRADE_HLSLI
#define LUXARA_GRADE_HLSLI

#include "game_lut.hlsli"
#include "injected_block.hlsli"
#include "math.hlsli"
#include "matrices.hlsli"
#include "perceptual.hlsli"
#include "tone_map_switches.hlsli"

// The lowest highlights setting the curve takes. Below about 0.4152 the lowering's blend into its
// power falls faster than the power itself and the curve turns back down above mid grey (by up
// to 35% at 0), swapping bright tones for darker ones; lower settings act as this one.
static const float HIGHLIGHTS_MIN = 0.42f;

float HighlightsSetting() {
  return max(injectedData.colorGradeHighlights, HIGHLIGHTS_MIN);
}

// Raises (H > 1) or lowers (H < 1) luminance above mid grey; t = y / 0.18 before contrast.
// Either way one power of t serves, with the exponent H or 2 - H (at least 1), taken from the
// logarithm the blend weight needs anyway.
float ApplyHighlights(float y, float t) {
  if (!HighlightsOn()) {
    return y;
  }
  const float highlights = HighlightsSetting();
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

// Raises (D > 1) or lowers (D < 1) luminance y > 0 below mid grey. The raise multiplies y by a
// lift of at least 1, built from one power with the exponent D; the lowering divides y by the lift
// built with the exponent 2 - D, as the highlights' lowering divides by their raise. Subtracting
// the lift instead would cross zero in the deep shadows from about Shadows 40 down (at Shadows 0
// from y = 0.0056) and send them negative, where the contrast power has no value.
float ApplyShadows(float y) {
  if (!ShadowsOn()) {
    return y;
  }
  const float shadows = injectedData.colorGradeShadows;
  const float t = y / 0.18f;
  const float log2T = log2(t);
  const float w = Smootherstep(y > 0.01125f ? saturate(-0.25f * log2T) : 1.0f);
  // a / t and a / t^e with a = 0.18 y.
  const float a = 0.18f * y;
  const bool raise = shadows > 1.0f;
  const float lift = 1.0f + w * (a / exp2((raise ? shadows : 2.0f - shadows) * log2T) - a / t);
  return raise ? y * lift : y / lift;
}

// Below the darkest value of the game's LUT grid the grade's tone curves (highlights, shadows,
// contrast) are the line from black to where they stand at that value. Without it a contrast
// near 0 is flat down to black and the strongest shadow lift has a floor: both make black and
// the float leftovers of a black pixel (about 1e-12) a visible, tinted grey. With it black stays
// black, dark stays dark, and the curves stay continuous and keep the order of tones.
static const float GRADE_TOE = GAME_LUT_MIN_VALUE;

// The luminance the tone curves are evaluated at for luminance y: y itself above the toe.
float GradeToeLuminance(float y) {
  return max(y, GRADE_TOE);
}

// The grade of the Vanilla+ path on scene-linear BT.709.
float3 Grade(float3 c) {
  if (!GradeOn()) {
    return c;
  }
  c *= injectedData.colorGradeExposure;
  // Toned as its luminance is, or along the toe's line below it (c times the same factor).
  const float y = GradeToeLuminance(Luminance709(c));
  const float t = Pow(y / 0.18f, injectedData.colorGradeContrast);
  c *= ApplyShadows(ApplyHighlights(0.18f * t, t)) / y;
  if (SaturationOn()) {
    float3 lab = Bt709ToOklab(c);
    lab.yz *= injectedData.colorGradeSaturation;
    c = ClampAp1(OklabToBt709(lab));
  }
  return c;
}

#endif
