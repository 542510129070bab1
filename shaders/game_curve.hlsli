// The game's own HDR tone curve on the RRT output. The LUT builders store it and the tone-map
// pass evaluates it again; both go through these functions so the two agree bit for bit.
#ifndef LUXARA_GAME_CURVE_HLSLI
#define LUXARA_GAME_CURVE_HLSLI

#include "aces.hlsli"
#include "math.hlsli"
#include "matrices.hlsli"
#include "transfer.hlsli"

// The toe and divisor the tone-map pass evaluates the curve with.
static const float GAME_CURVE_TOE = 1e-4f;
static const float GAME_CURVE_NITS_SCALE = 300.0f;

// The curve's K from the game's peak parameter k (the LUT builders' `lutPeakParam`) and
// divisor b.
float CurveKFromPeakParam(float k, float nitsScale) {
  return 30.0f / (nitsScale * 2.67072e-06f * Pow(200.0f * k + 11.0f, 2.4f));
}

// The intermediate W of the game's peak-to-curve mapping for a peak of `peakNits`.
float CurveWFromPeakNits(float peakNits) {
  const float p = max(peakNits, 1.0f);
  // v^1.0192641 with v = (((p / 300)^(1/2.4) + 0.055) / 1.055)^2.4, as one power.
  const float vPower = Pow((Pow(p / 300.0f, 1.0f / 2.4f) + 0.055f) / 1.055f, 2.4f * 1.0192641f);
  return 13388.881f / min(300.0f * vPower, 13375.492f);
}

// The curve's K (for b = 300) that the game would use for a peak of `peakNits`.
float CurveKFromPeakNits(float peakNits) {
  return 37443.086f * (CurveWFromPeakNits(peakNits) - 1.0f) / 2.143677e+07f;
}

// The curve per AP1 channel, before the colour conversions. The power is taken from the RRT's
// logarithm (x^0.82846683 as Pow computes it, exp2 of the product with log2 x).
float3 GameCurveAp1(RrtOutput x, float curveK, float toe, float nitsScale) {
  const float3 lifted = 6.28f * x.value;
  return (lifted + toe * toe / (lifted + toe)) / (curveK * exp2(0.82846683f * x.log2Value) + 1.0f) /
         nitsScale;
}

// The game's HDR curve of an `AcesRrt` result, as moncurve-encoded BT.709 (e stands for
// e^2.4 x 300 nits).
float3 GameHdrCurve(RrtOutput rrt, float curveK, float toe, float nitsScale) {
  const float3 xyz = DarkToDimSurround(mul(AP1_TO_XYZ, GameCurveAp1(rrt, curveK, toe, nitsScale)));
  // The game converts to AP1 and back here; the pair cancels, so it is left out.
  return MonCurveEncode(clamp(mul(XYZ_TO_BT709, xyz), 0.0f, 65535.0f));
}
float3 GameHdrCurve(float3 rrt, float curveK, float toe, float nitsScale) {
  return GameHdrCurve(RrtOutputOf(rrt), curveK, toe, nitsScale);
}

#endif
