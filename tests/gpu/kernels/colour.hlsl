// Evaluates one shared colour function per case, for the colour tests. Thread i writes
// component i % 4 of case i / 4.
#include "aces.hlsli"
#include "colour_functions.h"
#include "game_curve.hlsli"
#include "game_lut.hlsli"
#include "lut_grading.hlsli"
#include "math.hlsli"
#include "perceptual.hlsli"
#include "sdr_reference.hlsli"
#include "transfer.hlsli"

// k packed into the 16 alphas as the builders store them and read back as the tone map does.
uint LutScaleBits(float k) {
  uint bits = 0;
  for (uint x = 0; x < 16; ++x) {
    bits |= GameLutAlphaBits(GameLutAlpha(uint3(x, 0, 0), k)) << (2 * x);
  }
  return bits;
}

uint AllOnesLutScaleBits() {
  uint bits = 0;
  for (uint x = 0; x < 16; ++x) {
    bits |= GameLutAlphaBits(1.0f) << (2 * x);
  }
  return bits;
}

bool TakesRrt(uint function) {
  return function == LUXARA_FN_ACES_RRT || function == LUXARA_FN_CURVE_OF_RRT ||
         function == LUXARA_FN_SDR_ODT_OF_RRT || function == LUXARA_FN_SDR_GREY_LUMINANCE;
}

bool TakesSdrOdt(uint function) {
  return function == LUXARA_FN_ACES_SDR_ODT || function == LUXARA_FN_SDR_ODT_OF_RRT ||
         function == LUXARA_FN_SDR_GREY_LUMINANCE;
}

bool TakesGameCurve(uint function) {
  return function == LUXARA_FN_GAME_HDR_CURVE || function == LUXARA_FN_CURVE_OF_RRT;
}

// The ACES and curve functions as a chain of optional stages, so that each is compiled once:
// lavapipe's compile time grows with every inlined copy.
float3 EvaluateAcesChain(uint function, float3 x, float3 p) {
  float3 v = x;
  if (TakesRrt(function)) {
    v = AcesRrt(v);
  }
  if (TakesSdrOdt(function)) {
    v = AcesSdrOdt(v);
  }
  if (TakesGameCurve(function)) {
    v = GameHdrCurve(v, p.x, p.y, p.z);
  }
  return v;
}

float4 Evaluate(uint function, float3 x, float3 p) {
  if (TakesRrt(function) || TakesSdrOdt(function) || TakesGameCurve(function)) {
    const float3 v = EvaluateAcesChain(function, x, p);
    if (function == LUXARA_FN_SDR_GREY_LUMINANCE) {
      return float4(Luminance709(SrgbDecode(v)), 0.0f, 0.0f, 0.0f);
    }
    return float4(v, 0.0f);
  }
  switch (function) {
    case LUXARA_FN_CURVE_K_FROM_PARAM:
      return float4(CurveKFromPeakParam(p.x, p.y), 0.0f, 0.0f, 0.0f);
    case LUXARA_FN_CURVE_FROM_PEAK:
      return float4(CurveWFromPeakNits(p.x), CurveKFromPeakNits(p.x), 0.0f, 0.0f);
    case LUXARA_FN_MON_CURVE_ENCODE:
      return float4(MonCurveEncode(x), 0.0f);
    case LUXARA_FN_PQ_ENCODE:
      return float4(PqEncode(x), 0.0f);
    case LUXARA_FN_PQ_ENCODE_UNBOUNDED:
      return float4(PqEncodeUnbounded(x), 0.0f);
    case LUXARA_FN_PQ_DECODE:
      return float4(PqDecode(x), 0.0f);
    case LUXARA_FN_SRGB_ENCODE:
      return float4(SrgbEncode(x), 0.0f);
    case LUXARA_FN_SRGB_DECODE:
      return float4(SrgbDecode(x), 0.0f);
    case LUXARA_FN_OKLAB_ROUND_TRIP:
      return float4(OklabToBt709(Bt709ToOklab(x)), 0.0f);
    case LUXARA_FN_ICTCP_ROUND_TRIP:
      return float4(IctcpToBt709(Bt709ToIctcp(x)), 0.0f);
    case LUXARA_FN_KEEP_HUE:
      return float4(KeepHue(x, p, 1.0f), 0.0f);
    case LUXARA_FN_CLAMP_AP1:
      return float4(ClampAp1(x), 0.0f);
    case LUXARA_FN_SMOOTH_STEPS:
      return float4(Smoothstep(x.x), Smootherstep(x.x), 0.0f, 0.0f);
    case LUXARA_FN_GAMMA_ROUND_TRIP:
      return float4(GammaUncorrect(GammaCorrect(x, p.x), p.x), 0.0f);
    case LUXARA_FN_GAMMA_CORRECT:
      return float4(GammaCorrect(x, p.x), 0.0f);
    case LUXARA_FN_SHADOW_LIFT:
      return float4(ShadowLift(x, p), 0.0f);
    case LUXARA_FN_UNDO_SHADOW_LIFT:
      return float4(UndoShadowLiftLuminance(x.x, p.x), 0.0f, 0.0f, 0.0f);
    case LUXARA_FN_LUT_SCALE_ROUND_TRIP: {
      const uint bits = LutScaleBits(x.x);
      return float4(asfloat(bits), GameLutScaleFromBits(bits), 0.0f, 0.0f);
    }
    case LUXARA_FN_LUT_SCALE_ALL_ONES: {
      const uint bits = AllOnesLutScaleBits();
      return float4(asfloat(bits), GameLutScaleFromBits(bits), 0.0f, 0.0f);
    }
    case LUXARA_FN_OKLAB:
      return float4(Bt709ToOklab(x), 0.0f);
    case LUXARA_FN_ICTCP:
      return float4(Bt709ToIctcp(x), 0.0f);
    case LUXARA_FN_RRT_OF_GREY:
      return float4(AcesRrtOfGrey(x.x).value, 0.0f);
    case LUXARA_FN_GAME_LUT_GRID: {
      const float value = GameLutGridValue(uint3(uint(x.x), 0, 0)).x;
      return float4(value, GameLutCoordinate(float3(value, value, value)).x, 0.0f, 0.0f);
    }
  }
  return float4(-1.0f, -1.0f, -1.0f, -1.0f);
}

#include "case_kernel_main.hlsli"
