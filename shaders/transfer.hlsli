// Transfer functions: PQ (SMPTE ST 2084), sRGB, the ACES moncurve the game stores its LUT in,
// and the gamma correction option of the tone mapper.
#ifndef LUXARA_TRANSFER_HLSLI
#define LUXARA_TRANSFER_HLSLI

#include "math.hlsli"

static const float PQ_M1 = 0.15930176f;
static const float PQ_M2 = 78.84375f;
static const float PQ_C1 = 0.8359375f;
static const float PQ_C2 = 18.851562f;
static const float PQ_C3 = 18.6875f;

// `value` where x is a number and 0 where x is NaN, per channel. Tested on x itself because
// saturate, min and max may return either operand of a NaN.
float3 ZeroWhereNan(float3 x, float3 value) {
  return float3(isnan(x.r) ? 0.0f : value.r, isnan(x.g) ? 0.0f : value.g,
                isnan(x.b) ? 0.0f : value.b);
}

// The PQ curve of non-negative linear light with 1.0 = 10000 nits; above 1 it keeps rising.
float3 PqCurve(float3 linearLight) {
  const float3 ym = Pow(linearLight, PQ_M1);
  return Pow((PQ_C1 + PQ_C2 * ym) / (1.0f + PQ_C3 * ym), PQ_M2);
}

// Linear light with 1.0 = 10000 nits to the PQ signal. The input is clamped to the signal's
// range first and NaN becomes 0, so the swap chain never receives a value outside 0..1.
float3 PqEncode(float3 linearLight) {
  return PqCurve(ZeroWhereNan(linearLight, saturate(linearLight)));
}

// The PQ curve to a few units in the last place, for the colour space built on it (ICtCp), whose
// chroma distances the highlight colours weigh steeply. PqCurve's r^78.84375, with
// r = (c1 + c2 ym) / (1 + c3 ym), multiplies the rounding of r (and of log2 near r = 1) 79 times,
// up to 8e-6 of the value. Here ln r comes from s = (r - 1) / (r + 1) instead, which is
// 0.1640625 (ym - 1) / (1.8359375 + 37.5390625 ym) exactly (c1 - 1 = c3 - c2 = -0.1640625), as
// ln r = 2 s (1 + s^2/3 + s^4/5 + s^6/7): |s| <= 0.0894 for ym >= 0, where the series' next term
// is below float precision. One log2 fewer than PqCurve.
float3 PqCurvePrecise(float3 linearLight) {
  const float3 ym = Pow(linearLight, PQ_M1);
  const float3 s = 0.1640625f * (ym - 1.0f) / (1.8359375f + 37.5390625f * ym);
  const float3 s2 = s * s;
  const float3 series = ((s2 * 0.14285715f + 0.2f) * s2 + 0.33333334f) * s2 + 1.0f;
  // exp2(m2 log2 r) = exp2(m2 / ln 2 x 2 s x series).
  return exp2(227.49497f * s * series);
}

// The PQ encode of a colour space built on it (ICtCp): only NaN and negatives become 0, so
// light above 10000 nits keeps its own code value instead of being flattened onto 1.
float3 PqEncodeUnbounded(float3 linearLight) {
  return PqCurvePrecise(ZeroWhereNan(linearLight, max(linearLight, 0.0f)));
}

// PQ signal to linear light with 1.0 = 10000 nits.
float3 PqDecode(float3 signal) {
  const float3 e = Pow(signal, 0.012683313f);
  return Pow(max(e - PQ_C1, 0.0f) / (PQ_C2 - PQ_C3 * e), 6.277395f);
}

// IEC 61966-2-1 decode on |x|, with the sign of x copied to the result.
float SrgbDecode(float x) {
  const float a = abs(x);
  const float y = a <= 0.04045f ? a * 0.07739938f : Pow((a + 0.055f) / 1.055f, 2.4f);
  return x < 0.0f ? -y : y;
}
float3 SrgbDecode(float3 c) {
  return float3(SrgbDecode(c.r), SrgbDecode(c.g), SrgbDecode(c.b));
}

float SrgbEncode(float x) {
  return x <= 0.0031308f ? 12.92f * x : 1.055f * Pow(x, 1.0f / 2.4f) - 0.055f;
}
float3 SrgbEncode(float3 c) {
  return float3(SrgbEncode(c.r), SrgbEncode(c.g), SrgbEncode(c.b));
}

// ACES moncurve encode (gamma 2.4, offset 0.055), the encoding of the game's LUT. Values above 1
// stay on the power branch; NaN takes the linear branch.
float MonCurveEncode(float x) {
  return x >= 0.0030399328f ? 1.055f * Pow(x, 1.0f / 2.4f) - 0.055f : 12.92321f * x;
}
float3 MonCurveEncode(float3 c) {
  return float3(MonCurveEncode(c.r), MonCurveEncode(c.g), MonCurveEncode(c.b));
}

// SrgbDecode(MonCurveEncode(x)) for x in 0..1, without a power. The two curves share their power
// branch (1.055 x^(1/2.4) - 0.055), so where both take it the pair is the identity, and below the
// moncurve's break both are linear. Only in the band between the breaks (x from 0.0030399328 to
// 0.0031308, where the moncurve takes the power and sRGB decodes linearly) is the pair a curve;
// there the secant through its ends stands in for it, within 6.3e-5 of it.
float SrgbDecodeOfMonCurve(float x) {
  if (x < 0.0030399328f) {
    return x * (12.92321f * 0.07739938f);
  }
  if (x < 0.0031308f) {
    return lerp(0.0030406881f, 0.0031307978f, (x - 0.0030399328f) * (1.0f / 9.086720e-05f));
  }
  return x;
}
float3 SrgbDecodeOfMonCurve(float3 c) {
  return float3(SrgbDecodeOfMonCurve(c.r), SrgbDecodeOfMonCurve(c.g), SrgbDecodeOfMonCurve(c.b));
}

// The exponent of the gamma-correction option: 1 means 2.2, any other positive value 2.4.
float GammaCorrectionExponent(float option) {
  return option == 1.0f ? 2.2f : 2.4f;
}

// Re-encodes through sRGB and decodes with a pure power g, per channel and keeping the sign:
// the shadows then look as they do on a display that decodes sRGB content with gamma g.
float3 GammaCorrect(float3 c, float g) {
  return sign(c) * Pow(SrgbEncode(abs(c)), g);
}

// The inverse of GammaCorrect.
float3 GammaUncorrect(float3 c, float g) {
  return sign(c) * SrgbDecode(Pow(abs(c), 1.0f / g));
}

#endif
