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

// The graded luminance the lift turned into `lifted`, for an ungraded luminance where the
// tone-map pass undoes the lift (up to 0.4; the lift rises with the graded luminance there). At or
// above the ungraded luminance the lift is the identity. Below it the root lies between the
// solution without the blend (the lift at S = 0, which lifts at least as much) and the lesser of
// the two luminances; six Newton steps kept inside that bracket, falling back to its midpoint
// when a step would leave it, reach float precision where sixteen bisection steps stopped at
// 2^-17 of the lifted luminance.
float UndoShadowLiftLuminance(float lifted, float ungraded) {
  const float a = ungraded + 0.02f;
  float lo = 0.02f * lifted / (a - lifted);
  float hi = min(lifted, ungraded);
  float m = lo;
  for (int i = 0; i < 6; ++i) {
    const float u = saturate(4.0f * Pow(m, 2.4f));
    const float s = u * u * (3.0f - 2.0f * u);
    const float r = max(1.0f, a / (m + 0.02f));
    const float f = (s * (1.0f - r) + r) * m;
    // d/dm of the lift: the ratio's slope where the blend leaves it, the blend's own, and the
    // blend's slope (14.4 u^2 (1 - u) / m times the m (1 - r) it weighs).
    const float slope =
        r * 0.02f / (m + 0.02f) * (1.0f - s) + s + 14.4f * u * u * (1.0f - u) * (1.0f - r);
    if (f < lifted) {
      lo = m;
    } else {
      hi = m;
    }
    const float step = m - (f - lifted) / slope;
    m = step >= lo && step <= hi ? step : 0.5f * (lo + hi);
  }
  return lifted >= ungraded ? lifted : m;
}

#endif
