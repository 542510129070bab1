// The ACES 1.0 reference rendering transform as the game evaluates it (no D65-to-D60 adaptation,
// red modifier scale 0.27) and the 100-nit SDR output transform.
#ifndef LUXARA_ACES_HLSLI
#define LUXARA_ACES_HLSLI

#include "math.hlsli"
#include "matrices.hlsli"
#include "transfer.hlsli"

static const float RC_RRT_COEFS_LOW[6] = {-4.0f,     -4.0f,      -3.1573765f,
                                          -0.48525f, 1.8477324f, 1.8477324f};
static const float RC_RRT_COEFS_HIGH[6] = {-0.71854824f, 2.0810306f, 3.6681242f, 4.0f, 4.0f, 4.0f};
static const float RC_ODT_COEFS_LOW[10] = {-1.69897f,   -1.69897f,  -1.4779f, -1.2291f,
                                           -0.8648f,    -0.448f,    0.00518f, 0.45110804f,
                                           0.91137445f, 0.91137445f};
static const float RC_ODT_COEFS_HIGH[10] = {0.5154387f, 0.84704375f, 1.1358f, 1.3802f,
                                            1.5197f,    1.5985f,     1.6467f, 1.6746092f,
                                            1.6878734f, 1.6878734f};

static const float LOG10_OF_2 = 0.30103f;
static const float LOG2_OF_10 = 3.3219281f;
// The splines' lower input bound, 2^-15.
static const float ACES_MIN_VALUE = 3.0517578e-05f;

// Quadratic B-spline segment through three knots.
float SplineSegment(float t, float c0, float c1, float c2) {
  return t * t * (0.5f * c0 - c1 + 0.5f * c2) + t * (c1 - c0) + (0.5f * c0 + 0.5f * c1);
}

// Element j (0..3) of v, by two selections on the bits of j: lavapipe's SIMD lanes would each
// have to gather an indexed load from a local array, and a one-hot dot product takes more
// instructions.
float Select4(float4 v, int j) {
  const float2 pair = (j & 1) != 0 ? v.yw : v.xz;
  return (j & 2) != 0 ? pair.y : pair.x;
}

// Element j (0..7) of (lo, hi).
float Select8(float4 lo, float4 hi, int j) {
  return Select4((j & 4) != 0 ? hi : lo, j);
}

// Elements start .. start + 3 of a spline table.
float4 Knots4(const float c[6], int start) {
  return float4(c[start], c[start + 1], c[start + 2], c[start + 3]);
}
float4 Knots4(const float c[10], int start) {
  return float4(c[start], c[start + 1], c[start + 2], c[start + 3]);
}

// Knot j + offset (j in 0..3) of the low table, or of the high one when `high` is set.
float RrtKnot(int offset, int j, bool high) {
  return Select8(Knots4(RC_RRT_COEFS_LOW, offset), Knots4(RC_RRT_COEFS_HIGH, offset),
                 high ? j + 4 : j);
}

// Knot j + offset (j in 0..7) of the low table, or of the high one when `high` is set.
float OdtKnot(int offset, int j, bool high) {
  const float4 lo = high ? Knots4(RC_ODT_COEFS_HIGH, offset) : Knots4(RC_ODT_COEFS_LOW, offset);
  const float4 hi =
      high ? Knots4(RC_ODT_COEFS_HIGH, offset + 4) : Knots4(RC_ODT_COEFS_LOW, offset + 4);
  return Select8(lo, hi, j);
}

// log10 of the RRT's tone scale for one AP1 channel, from log2 of the channel clamped below at
// ACES_MIN_VALUE. Its two spline pieces have the same form, so the piece logx falls in is picked
// first and evaluated once.
float RrtSplineLog10OfLog2(float log2x) {
  const float logx = log2x * LOG10_OF_2;
  const bool high = !(logx < -0.7447275f);
  const float knot = high ? log2x * 0.16666666f + 0.41232184f : log2x * 0.2f + 3.4947863f;
  const int j = clamp(int(knot), 0, 3);
  const float value =
      SplineSegment(knot - float(j), RrtKnot(0, j, high), RrtKnot(1, j, high), RrtKnot(2, j, high));
  if (logx <= -5.2601776f) {
    return -4.0f;
  }
  return logx < 4.6738124f ? value : 4.0f;
}

// log10 of the SDR output transform's tone scale for one AP1 channel, from log2 of the channel
// clamped below at ACES_MIN_VALUE; its two spline pieces are picked between as in the RRT's.
float OdtSplineLog10OfLog2(float log2x) {
  const float logx = log2x * LOG10_OF_2;
  const bool high = !(logx < 0.6812413f);
  const float knot = high ? log2x * 0.90779674f - 2.0543752f : log2x * 0.6540343f + 5.519898f;
  const int j = clamp(int(knot), 0, 7);
  const float value =
      SplineSegment(knot - float(j), OdtKnot(0, j, high), OdtKnot(1, j, high), OdtKnot(2, j, high));
  if (logx <= -2.5406234f) {
    return -1.6989701f;
  }
  return logx < 3.002477f ? value : 0.0120412f * log2x + 1.5611422f;
}

// The RRT's output in AP1 with its log2, which the game curve and the SDR output transform take:
// the tone scale gives the logarithm first, so the consumers need not take it again.
struct RrtOutput {
  float3 value;
  float3 log2Value;
};

// The RRT's tone scale, given log2 of its AP1 input clamped below at ACES_MIN_VALUE.
RrtOutput RrtToneScaleOfLog2(float3 log2Q) {
  RrtOutput rrt;
  rrt.log2Value = LOG2_OF_10 * float3(RrtSplineLog10OfLog2(log2Q.r), RrtSplineLog10OfLog2(log2Q.g),
                                      RrtSplineLog10OfLog2(log2Q.b));
  rrt.value = exp2(rrt.log2Value);
  return rrt;
}

// An RRT output known only by its value.
RrtOutput RrtOutputOf(float3 value) {
  RrtOutput rrt;
  rrt.value = value;
  rrt.log2Value = log2(value);
  return rrt;
}

// Dark-to-dim surround compensation on XYZ: luminance to the power 0.9811 at the same
// chromaticity.
float3 DarkToDimSurround(float3 xyz) {
  const float dimY = Pow(clamp(xyz.y, 0.0f, 65535.0f), 0.9811f);
  const float sum = xyz.x + xyz.y + xyz.z;
  const float s = sum == 0.0f ? 1e-10f : sum;
  const float x = xyz.x / s;
  const float y = max(xyz.y / s, 1e-10f);
  return float3(x * dimY / y, dimY, (1.0f - x - y) * dimY / y);
}

// Hue of an ACES colour in degrees, -180..180; 0 for neutrals.
float AcesHueDegrees(float3 a) {
  if (a.r == a.g && a.g == a.b) {
    return 0.0f;
  }
  float hue = atan2(1.7320508f * (a.g - a.b), 2.0f * a.r - a.g - a.b) * 57.295776f;
  if (hue < 0.0f) {
    hue += 360.0f;
  }
  if (hue > 180.0f) {
    hue -= 360.0f;
  }
  return hue;
}

// The red modifier's weight: a uniform cubic B-spline of width 135 degrees centred on red.
float RedHueWeight(float hue) {
  if (!(hue > -67.5f && hue < 67.5f)) {
    return 0.0f;
  }
  const float knot = (hue + 67.5f) * 0.02962963f;
  const int j = int(knot);
  const float f = knot - float(j);
  const float f2 = f * f;
  const float f3 = f2 * f;
  if (j == 0) {
    return f3 / 6.0f;
  }
  if (j == 1) {
    return 1.0f / 6.0f + (f + f2) * 0.5f - f3 * 0.5f;
  }
  if (j == 2) {
    return 2.0f / 3.0f - f2 + f3 * 0.5f;
  }
  return 1.0f / 6.0f - f * 0.5f + f2 * 0.5f - f3 / 6.0f;
}

// The glow module's gain for saturation s at the luminance proxy yc.
float GlowGain(float s, float yc) {
  const float x = (s - 0.4f) * 5.0f;
  const float t = max(1.0f - abs(x) * 0.5f, 0.0f);
  const float gain = 0.025f * (1.0f + sign(x) * (1.0f - t * t));
  if (yc <= 0.053333335f) {
    return gain;
  }
  if (yc >= 0.16f) {
    return 0.0f;
  }
  return gain * (0.08f / yc - 0.5f);
}

// Linear BT.709 to AP0 as the game's RRT takes it.
float3 Bt709ToRrtAp0(float3 c) {
  return mul(XYZ_TO_AP0, mul(BT709_TO_XYZ, c));
}

// The RRT after the hue step, given the red modifier's weight for the hue of c.
RrtOutput AcesRrtWithRedWeight(float3 c, float redWeight) {
  float3 a = Bt709ToRrtAp0(c);
  const float maxA = max(a.r, max(a.g, a.b));
  const float minA = min(a.r, min(a.g, a.b));
  const float saturation = (max(maxA, 1e-10f) - max(minA, 1e-10f)) / max(maxA, 0.01f);
  // The radicand is half a sum of squares; clamping it only removes rounding below zero.
  const float chroma = sqrt(max(a.b * (a.b - a.g) + a.g * (a.g - a.r) + a.r * (a.r - a.b), 0.0f));
  const float yc = (a.r + a.g + a.b + 1.75f * chroma) / 3.0f;
  a *= 1.0f + GlowGain(saturation, yc);

  a.r += redWeight * saturation * 0.27f * (0.03f - a.r);
  a = clamp(a, 0.0f, 65535.0f);

  const float3 q = mul(RRT_SATURATION, clamp(mul(AP0_TO_AP1, a), 0.0f, 65535.0f));
  return RrtToneScaleOfLog2(log2(max(q, ACES_MIN_VALUE)));
}

// Linear BT.709 to the RRT's output in AP1 (before any output transform). The glow scales the
// colour as a whole, so the hue can be taken before it.
RrtOutput AcesRrtOutput(float3 c) {
  return AcesRrtWithRedWeight(c, RedHueWeight(AcesHueDegrees(Bt709ToRrtAp0(c))));
}
float3 AcesRrt(float3 c) {
  return AcesRrtOutput(c).value;
}

// AcesRrt of the grey (y, y, y) for y from 0.15 up to the LUT's top (45.254833): the greys the
// tone-map paths compare with (the highlight extension's above 1, LuxaraDRT's SDR references
// above 0.232233). Without the D65-to-D60 adaptation a grey is a slightly blue colour in AP0, the
// same at every y > 0; its hue (about -127 degrees) is outside the red modifier's reach, its
// channels are positive and far below the clamps, and its luminance proxy (1.0736 y) reaches the
// glow's upper end 0.16 at y = 0.149, from where the glow leaves it alone. So the RRT only scales
// one fixed AP1 colour by y, and the tone scale needs one logarithm instead of three: log2 y,
// which the highlight extension takes as well.
RrtOutput AcesRrtOfGrey(float y) {
  static const float3 log2WhiteAp1 =
      log2(mul(RRT_SATURATION, mul(AP0_TO_AP1, Bt709ToRrtAp0(float3(1.0f, 1.0f, 1.0f)))));
  return RrtToneScaleOfLog2(max(log2(y) + log2WhiteAp1, log2(ACES_MIN_VALUE)));
}

// The RRT's AP1 output to 100-nit SDR BT.709, linear (0..1) before the moncurve encode.
float3 AcesSdrOdtLinear(RrtOutput rrt) {
  const float3 log2Q = max(rrt.log2Value, log2(ACES_MIN_VALUE));
  const float3 y =
      exp2(LOG2_OF_10 * float3(OdtSplineLog10OfLog2(log2Q.r), OdtSplineLog10OfLog2(log2Q.g),
                               OdtSplineLog10OfLog2(log2Q.b)));
  const float3 v = (y - 0.02f) * 0.020842018f;
  float3 xyz = DarkToDimSurround(mul(AP1_TO_XYZ, v));
  const float3 ap1 = mul(ODT_SATURATION, mul(XYZ_TO_AP1, xyz));
  const float3 linear709 = mul(XYZ_TO_BT709, mul(AP1_TO_XYZ, ap1));
  return saturate(linear709);
}

// The RRT's AP1 output to 100-nit SDR BT.709, moncurve-encoded.
float3 AcesSdrOdt(float3 q) {
  return MonCurveEncode(AcesSdrOdtLinear(RrtOutputOf(q)));
}

#endif
