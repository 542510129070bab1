// How the LUT builders blend the game's grading LUTs into the curve and lift the shadows a
// grading LUT darkened. The tone-map pass inverts the lift, so both live here.
#ifndef LUXARA_LUT_GRADING_HLSLI
#define LUXARA_LUT_GRADING_HLSLI

#include "math.hlsli"
#include "matrices.hlsli"

// Texel-centre coordinate of a 0..1 colour in a 32-texel grading LUT.
float3 GradingLutCoordinate(float3 c) {
  return c * 0.96875f + 0.015625f;
}

// Weight of the graded colour in the lift: 1 where the LUT may darken freely.
float ShadowLiftBlend(float luminance) {
  return Smoothstep(saturate(4.0f * Pow(luminance, 2.4f)));
}

// The luminance ratio the lift restores below that point.
float ShadowLiftRatio(float gradedLuminance, float ungradedLuminance) {
  return max(1.0f, (ungradedLuminance + 0.02f) / (gradedLuminance + 0.02f));
}

// Lifts `graded` towards the brightness of `ungraded` where the grading darkened a dark colour.
float3 ShadowLift(float3 graded, float3 ungraded) {
  const float y = dot(graded, Y709_EFFECTS);
  const float r = ShadowLiftRatio(y, dot(ungraded, Y709_EFFECTS));
  return lerp(graded * r, graded, ShadowLiftBlend(y));
}

// The luminance the lift gives a graded luminance m whose ungraded luminance is `ungraded`.
float ShadowLiftedLuminance(float m, float ungraded) {
  const float r = ShadowLiftRatio(m, ungraded);
  return (ShadowLiftBlend(max(m, 0.0f)) * (1.0f - r) + r) * m;
}

// The graded luminance the lift turned into `lifted` (16 bisection steps; the lift is monotonic
// in the graded luminance for a fixed ungraded one).
float UndoShadowLiftLuminance(float lifted, float ungraded) {
  float lo = 0.0f;
  float hi = lifted;
  for (int i = 0; i < 16; ++i) {
    const float m = (lo + hi) * 0.5f;
    if (ShadowLiftedLuminance(m, ungraded) < lifted) {
      lo = m;
    } else {
      hi = m;
    }
  }
  return (lo + hi) * 0.5f;
}

#endif
