// What the tone-map paths read besides the pixel: the game's LUT and the curve constants the
// paths compare (the LUT's, the game brightness's and the user peak's).
#ifndef LUXARA_TONE_MAP_CONTEXT_HLSLI
#define LUXARA_TONE_MAP_CONTEXT_HLSLI

#include "aces.hlsli"
#include "game_curve.hlsli"
#include "game_lut.hlsli"
#include "injected_block.hlsli"
#include "lens_effects.hlsli"
#include "math.hlsli"
#include "matrices.hlsli"

Texture3D<float4> gameLutTexture : register(t5);

// AcesRrt of grey 1.0, diffuse white of the scene, in AP1.
static const float3 RRT_OF_SCENE_WHITE = float3(52.52622f, 54.1982f, 59.27487f);

struct ToneMapContext {
  float lutScale;    // k decoded from the LUT
  float curveKLut;   // K of the curve the LUT was built with
  float curveKGame;  // K that puts scene 1.0 at the game brightness
  float curveKUser;  // K of the user's peak
  float gameWhite;   // decoded curve value of scene white with curveKGame
  float userWhite;   // the same with curveKUser
};

// The curve as the tone-map pass evaluates it (toe 1e-4, divisor 300), encoded.
float3 Curve(float3 rrt, float curveK) {
  return GameHdrCurve(rrt, curveK, GAME_CURVE_TOE, GAME_CURVE_NITS_SCALE);
}

// An encoded curve value to linear, 1.0 = 300 nits.
float3 CurveDecode(float3 e) {
  return Pow(max(e, 0.0f), 2.4f);
}
float CurveDecode(float e) {
  return Pow(max(e, 0.0f), 2.4f);
}

// The scene range the LUT covers, as AcesRrt sees it on the add-on paths.
float3 ClampedRrt(float3 c) {
  return AcesRrt(clamp(c, GAME_LUT_MIN_VALUE, GAME_LUT_MAX_VALUE));
}

// The LUT's result for a linear colour, in the curve's encoding (times k).
float3 LutLookup(float3 c, float k) {
  return gameLutTexture.SampleLevel(imageSampler, GameLutCoordinate(max(c, 1e-10f)), 0.0f).rgb * k;
}

ToneMapContext MakeToneMapContext(float k) {
  ToneMapContext ctx;
  ctx.lutScale = k;
  ctx.curveKLut = CurveKFromPeakParam(k, GAME_CURVE_NITS_SCALE);
  ctx.curveKGame = CurveKFromPeakNits(injectedData.gamePeakInput);
  ctx.curveKUser = CurveKFromPeakNits(injectedData.peakWhiteNits);
  ctx.gameWhite = CurveDecode(Curve(RRT_OF_SCENE_WHITE, ctx.curveKGame).g);
  ctx.userWhite = CurveDecode(Curve(RRT_OF_SCENE_WHITE, ctx.curveKUser).g);
  return ctx;
}

// Scales a colour down as a whole when its largest BT.2020 channel exceeds the peak, so the
// hue survives.
float3 PeakClamp(float3 c, float peak) {
  const float3 c2020 = mul(BT709_TO_BT2020, c);
  return c * peak / max(max(c2020.r, max(c2020.g, c2020.b)), peak);
}

#endif
