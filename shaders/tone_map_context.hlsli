// What the tone-map paths read besides the pixel: the game's LUT, the curve constants the paths
// compare (the LUT's, the game brightness's and the user peak's), and the look-ups of a scene
// colour both paths start from.
//
// Scales, as the names say: scene-linear BT.709 (1.0 = diffuse white of the scene); "encoded",
// a value of the game curve's moncurve encoding (e stands for e^2.4 x 300 nits); "nits"; and
// "output", the game's output encoding (linear light = value^outputGamma x outputNits).
#ifndef LUXARA_TONE_MAP_CONTEXT_HLSLI
#define LUXARA_TONE_MAP_CONTEXT_HLSLI

#include "aces.hlsli"
#include "game_curve.hlsli"
#include "game_lut.hlsli"
#include "game_samplers.hlsli"
#include "injected_block.hlsli"
#include "math.hlsli"
#include "matrices.hlsli"

Texture3D<float4> gameLutTexture : register(t5);

// AcesRrt of grey 1.0, diffuse white of the scene, in AP1.
static const float3 RRT_OF_SCENE_WHITE = float3(52.52622f, 54.1982f, 59.27487f);

// The curve as the tone-map pass evaluates it (toe 1e-4, divisor 300), encoded.
float3 Curve(RrtOutput rrt, float curveK) {
  return GameHdrCurve(rrt, curveK, GAME_CURVE_TOE, GAME_CURVE_NITS_SCALE);
}

// An encoded curve value to linear, 1.0 = 300 nits.
float3 CurveDecode(float3 encoded) {
  return Pow(max(encoded, 0.0f), 2.4f);
}
float CurveDecode(float encoded) {
  return Pow(max(encoded, 0.0f), 2.4f);
}

// The game's curve for one peak brightness: its K and the decoded value of scene white on it.
struct PeakCurve {
  float curveK;
  float white;
};

PeakCurve PeakCurveOf(float peakNits) {
  PeakCurve curve;
  curve.curveK = CurveKFromPeakNits(peakNits);
  curve.white = CurveDecode(Curve(RrtOutputOf(RRT_OF_SCENE_WHITE), curve.curveK).g);
  return curve;
}

struct ToneMapContext {
  float lutScale;    // k decoded from the LUT
  float curveKLut;   // K of the curve the LUT was built with
  float curveKGame;  // K that puts scene 1.0 at the game brightness
  float curveKUser;  // K of the user's peak
  float gameWhite;   // decoded curve value of scene white with curveKGame
  float userWhite;   // the same with curveKUser
};

ToneMapContext MakeToneMapContext(float k, PeakCurve game, PeakCurve user) {
  ToneMapContext ctx;
  ctx.lutScale = k;
  ctx.curveKLut = CurveKFromPeakParam(k, GAME_CURVE_NITS_SCALE);
  ctx.curveKGame = game.curveK;
  ctx.curveKUser = user.curveK;
  ctx.gameWhite = game.white;
  ctx.userWhite = user.white;
  return ctx;
}

// The context is the same for every pixel of a dispatch. Each thread of a group computes one
// share of it (threads 0 to 15 one texel's two bits of k, threads 0 and 1 the game brightness's
// and the user peak's curve), and every thread reads the whole back after the barrier: one
// texel load and one peak curve per thread instead of sixteen and two. Every thread of the
// group must call this (the barrier).
groupshared uint lutScaleBitPairs[16];
groupshared PeakCurve peakCurves[2];

ToneMapContext ShareToneMapContext(uint groupIndex) {
  if (groupIndex < 16) {
    const float alpha = gameLutTexture.Load(int4(groupIndex, 0, 0, 0)).a;
    lutScaleBitPairs[groupIndex] = GameLutAlphaBits(alpha) << (2 * groupIndex);
  }
  if (groupIndex < 2) {
    peakCurves[groupIndex] =
        PeakCurveOf(groupIndex == 0 ? injectedData.gamePeakInput : injectedData.peakWhiteNits);
  }
  GroupMemoryBarrierWithGroupSync();
  uint bits = 0;
  for (uint x = 0; x < 16; ++x) {
    bits |= lutScaleBitPairs[x];
  }
  return MakeToneMapContext(GameLutScaleFromBits(bits), peakCurves[0], peakCurves[1]);
}

// What both paths look up for a scene-linear colour c: its RRT, the LUT's encoded result (times
// k) and the ungraded curve the LUT was built from, encoded.
struct SceneLookup {
  RrtOutput rrt;
  float3 lutEncoded;
  float3 lutCurveEncoded;
};

SceneLookup LookUp(float3 c, ToneMapContext ctx) {
  SceneLookup look;
  // The scene range the LUT covers, as AcesRrt sees it on the add-on paths.
  look.rrt = AcesRrtOutput(clamp(c, GAME_LUT_MIN_VALUE, GAME_LUT_MAX_VALUE));
  look.lutEncoded =
      gameLutTexture.SampleLevel(imageSampler, GameLutCoordinate(max(c, 1e-10f)), 0.0f).rgb *
      ctx.lutScale;
  look.lutCurveEncoded = Curve(look.rrt, ctx.curveKLut);
  return look;
}

// The factor that scales a colour down as a whole when its largest BT.2020 channel exceeds the
// peak, so the hue survives.
float PeakClampFactor(float3 c, float peak) {
  const float3 c2020 = mul(BT709_TO_BT2020, c);
  return peak / max(max(c2020.r, max(c2020.g, c2020.b)), peak);
}

float3 PeakClamp(float3 c, float peak) {
  return c * PeakClampFactor(c, peak);
}

#endif
