// Vanilla+: the game's HDR look re-based to the chosen game brightness and extended above scene
// white to the user's peak, with the colour of the game's LUT.
#ifndef LUXARA_VANILLA_PLUS_HLSLI
#define LUXARA_VANILLA_PLUS_HLSLI

#include "tone_map_cb.hlsli"
#include "tone_map_context.hlsli"

// The nits the game brightness's curve gives a grey of luminance y (1 < y <= the LUT's top) and
// the nits the extension aims for: the user peak's curve above its own scene white, added to the
// game brightness's scene white and scaled by the solved strength. `greyRrt` is
// AcesRrtOfGrey(y).
float2 HighlightExtensionLevels(float3 greyRrt, ToneMapContext ctx) {
  const float gameValue = CurveDecode(Curve(greyRrt, ctx.curveKGame).g);
  const float userValue = CurveDecode(Curve(greyRrt, ctx.curveKUser).g);
  const float strength = injectedData.highlightExtension;
  const float base = max(300.0f * gameValue, 1e-06f);
  // Grouped so that equal curves with strength 1 give exactly the base.
  const float target =
      max(300.0f * (strength * userValue + (ctx.gameWhite - strength * ctx.userWhite)), 1e-06f);
  return float2(base, target);
}

// The factor that lifts such a pixel from base to target, faded in between y = 1 and 4.
float HighlightExtension(float y, float3 greyRrt, ToneMapContext ctx) {
  const float2 levels = HighlightExtensionLevels(greyRrt, ctx);
  const float t = Smoothstep(saturate(log2(y) * 0.5f));
  return exp2(t * (log2(levels.y) - log2(levels.x)));
}

// The luminance the extension goes by: that of the colour, within the LUT's range.
float ExtensionLuminance(float3 c) {
  return min(Luminance709(max(c, 0.0f)), GAME_LUT_MAX_VALUE);
}

// The Vanilla+ colour in nits of a (graded) scene colour from its look-ups; y is its
// ExtensionLuminance and `greyRrt` AcesRrtOfGrey(y).
float3 VanillaPlusNits(SceneLookup look, float y, float3 greyRrt, ToneMapContext ctx) {
  const float3 rebasedEncoded =
      look.lutEncoded - look.lutCurveEncoded + Curve(look.rrt, ctx.curveKGame);
  float3 rebasedNits = 300.0f * CurveDecode(rebasedEncoded);
  if (y > 1.0f) {
    rebasedNits *= HighlightExtension(y, greyRrt, ctx);
  }
  // Colour from the LUT, brightness from the re-based curve.
  const float3 lutNits = 300.0f * CurveDecode(look.lutEncoded);
  const float3 nits =
      max(lutNits * DivideOr(Luminance709(rebasedNits), Luminance709(lutNits), 1.0f), 0.0f);
  return PeakClamp(nits, injectedData.peakWhiteNits);
}

// The same for a scene colour not yet looked up.
float3 VanillaPlusNits(float3 c, ToneMapContext ctx) {
  const float y = ExtensionLuminance(c);
  return VanillaPlusNits(LookUp(c, ctx), y, AcesRrtOfGrey(y), ctx);
}

// Vanilla+ nits in the game's output encoding.
float3 VanillaPlusOutput(float3 nits) {
  return Pow(300.0f / toneMapCB.outputNits, 1.0f / toneMapCB.outputGamma) *
         Pow(nits / 300.0f, 1.0f / 2.4f);
}

#endif
