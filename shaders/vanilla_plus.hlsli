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
float2 HighlightExtensionLevels(RrtOutput greyRrt, ToneMapContext ctx) {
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
float HighlightExtension(float y, RrtOutput greyRrt, ToneMapContext ctx) {
  const float2 levels = HighlightExtensionLevels(greyRrt, ctx);
  const float t = Smoothstep(saturate(log2(y) * 0.5f));
  // One logarithm of the quotient: equal levels still give exactly 1.
  return exp2(t * log2(levels.y / levels.x));
}

// The Vanilla+ colour of a looked-up (graded) scene colour, encoded. The colour is the LUT's, the
// brightness the re-based curve's: in nits the LUT's colour times one factor, so encoded the
// LUT's encoded colour times that factor's 2.4th root.
float3 VanillaPlusEncoded(SceneLookup look, ToneMapContext ctx) {
  const float3 rebasedEncoded =
      look.lutEncoded - look.lutCurveEncoded + Curve(look.rrt, ctx.curveKGame);
  float3 rebasedNits = 300.0f * CurveDecode(rebasedEncoded);
  if (look.greyY > 1.0f) {
    rebasedNits *= HighlightExtension(look.greyY, look.greyRrt, ctx);
  }
  const float3 lutNits = 300.0f * CurveDecode(look.lutEncoded);
  const float toRebased = DivideOr(Luminance709(rebasedNits), Luminance709(lutNits), 1.0f);
  const float scale = toRebased * PeakClampFactor(lutNits * toRebased, injectedData.peakWhiteNits);
  return max(look.lutEncoded, 0.0f) * Pow(max(scale, 0.0f), 1.0f / 2.4f);
}

// An encoded Vanilla+ colour in the game's output encoding.
float3 VanillaPlusOutput(float3 encoded) {
  return Pow(300.0f / toneMapCB.outputNits, 1.0f / toneMapCB.outputGamma) * encoded;
}

#endif
