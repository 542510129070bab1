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
#include "transfer.hlsli"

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

// The context is the same for every pixel of a dispatch, so the threads share the work of it.
// Every thread of the group must call this (the wave operations, or the barrier), with its
// SV_GroupIndex.
#ifndef LUXARA_NO_WAVE_OPS
// The lanes of a wave share it: lane i reads texels i, i + lanes, ... of the 16 that carry k and
// the wave ORs their bit pairs together; lanes 0 and 1 evaluate the game brightness's and the
// user peak's curve and every lane reads both back. One texel load (two on an 8-lane wave) and
// one peak curve per thread instead of sixteen and two. Shared through group memory instead,
// every thread would read sixteen values back after a barrier, which lavapipe pays lane by lane
// (about a third of the game's whole pass there).
ToneMapContext ShareToneMapContext(uint groupIndex) {
  const uint lane = WaveGetLaneIndex();
  uint bits = 0;
  for (uint x = lane; x < 16; x += WaveGetLaneCount()) {
    bits |= GameLutAlphaBits(gameLutTexture.Load(int4(x, 0, 0, 0)).a) << (2 * x);
  }
  bits = WaveActiveBitOr(bits);
  const PeakCurve own =
      PeakCurveOf(lane == 0 ? injectedData.gamePeakInput : injectedData.peakWhiteNits);
  PeakCurve game;
  game.curveK = WaveReadLaneAt(own.curveK, 0);
  game.white = WaveReadLaneAt(own.white, 0);
  PeakCurve user;
  user.curveK = WaveReadLaneAt(own.curveK, 1);
  user.white = WaveReadLaneAt(own.white, 1);
  return MakeToneMapContext(GameLutScaleFromBits(bits), game, user);
}
#else
// Without wave operations (Mesa's SPIR-V to DXIL compiler translates none) the group shares it
// through group memory: thread 0 reads the 16 texels that carry k and ORs their bit pairs,
// threads 1 and 2 evaluate the game brightness's and the user peak's curve, and after one barrier
// every thread reads one word and two curves back. On a GPU that is one barrier and a few group
// memory reads per thread, where computing it per thread would cost every thread sixteen texel
// loads and two peak curves.
groupshared uint sharedLutBits;
groupshared PeakCurve sharedCurves[2];  // the game brightness's, the user peak's

ToneMapContext ShareToneMapContext(uint groupIndex) {
  if (groupIndex == 0) {
    uint bits = 0;
    for (uint x = 0; x < 16; ++x) {
      bits |= GameLutAlphaBits(gameLutTexture.Load(int4(x, 0, 0, 0)).a) << (2 * x);
    }
    sharedLutBits = bits;
  } else if (groupIndex <= 2) {
    sharedCurves[groupIndex - 1] =
        PeakCurveOf(groupIndex == 1 ? injectedData.gamePeakInput : injectedData.peakWhiteNits);
  }
  GroupMemoryBarrierWithGroupSync();
  return MakeToneMapContext(GameLutScaleFromBits(sharedLutBits), sharedCurves[0], sharedCurves[1]);
}
#endif

// The game's LUT at a scene-linear colour: its encoded result before k or the game's output
// scale.
float3 SampleGameLut(float3 c) {
  return gameLutTexture.SampleLevel(imageSampler, GameLutCoordinate(c), 0.0f).rgb;
}

// The largest scene value the add-on paths take: the largest of the half floats the game renders
// its scene in. Scenes from files reach 3.4e38 and infinity, where the paths' sums, squares and
// powers (up to the fourth of a luminance, with exposure, contrast and highlights at their ends)
// overflow and their infinities meet as NaN; below this value every step stays finite, and the
// paths have long reached the bright end of their curves there.
static const float ADD_ON_SCENE_MAX = 65504.0f;
static const float FLOAT_MAX = 3.402823466e+38f;

// A scene-linear colour as the add-on paths take it: NaN channels as black, infinite ones as the
// largest float, and a colour beyond ADD_ON_SCENE_MAX scaled down as a whole to it, keeping its
// hue. The test costs a pixel of a real scene three operations (a dot product, which unlike min
// and max carries any NaN through, and infinity too); the rest runs only for the few that need it.
float3 AddOnSceneColour(float3 c) {
  if (dot(c, c) <= ADD_ON_SCENE_MAX * ADD_ON_SCENE_MAX) {
    return c;
  }
  const float3 finite = ZeroWhereNan(c, clamp(c, -FLOAT_MAX, FLOAT_MAX));
  const float largestFinite = max(max(abs(finite.r), abs(finite.g)), abs(finite.b));
  return finite * (ADD_ON_SCENE_MAX / max(largestFinite, ADD_ON_SCENE_MAX));
}

// Where the add-on paths read the LUT for a scene-linear colour c: black and negatives at the
// bottom of the grid, where the sampler clamps anyway, rather than at log2 of them.
float3 AddOnLutColour(float3 c) {
  return max(c, 1e-10f);
}

// The luminance the grey references of a colour go by: that of the colour, within the LUT's
// range.
float GreyLuminance(float3 c) {
  return min(Luminance709(max(c, 0.0f)), GAME_LUT_MAX_VALUE);
}

// What both paths look up for a scene-linear colour c: its RRT, the LUT's encoded result (times
// k), the ungraded curve the LUT was built from, encoded, and the RRT of the grey of its
// luminance (GreyLuminance), which the highlight extension and LuxaraDRT's SDR references take.
// `lutSample` is SampleGameLut(AddOnLutColour(c)).
struct SceneLookup {
  RrtOutput rrt;
  float3 lutEncoded;
  float3 lutCurveEncoded;
  float greyY;
  RrtOutput greyRrt;
};

SceneLookup LookUp(float3 c, float3 lutSample, ToneMapContext ctx) {
  SceneLookup look;
  // The scene range the LUT covers, as AcesRrt sees it on the add-on paths.
  look.rrt = AcesRrtOutput(clamp(c, GAME_LUT_MIN_VALUE, GAME_LUT_MAX_VALUE));
  look.lutEncoded = lutSample * ctx.lutScale;
  look.lutCurveEncoded = Curve(look.rrt, ctx.curveKLut);
  look.greyY = GreyLuminance(c);
  look.greyRrt = AcesRrtOfGrey(look.greyY);
  return look;
}

SceneLookup LookUp(float3 c, ToneMapContext ctx) {
  return LookUp(c, SampleGameLut(AddOnLutColour(c)), ctx);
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
