// Vanilla+: the game's HDR look re-based to the chosen game brightness and extended above scene
// white to the user's peak, with the colour of the game's LUT.
#ifndef LUXARA_VANILLA_PLUS_HLSLI
#define LUXARA_VANILLA_PLUS_HLSLI

#include "tone_map_context.hlsli"

// The nits the game brightness's curve gives a grey of luminance y (1 < y <= the LUT's top) and
// the nits the extension aims for: the user peak's curve above its own scene white, added to the
// game brightness's scene white and scaled by the solved strength.
float2 HighlightExtensionLevels(float y, ToneMapContext ctx) {
  const float3 grey = AcesRrt(float3(y, y, y));
  const float gameValue = CurveDecode(Curve(grey, ctx.curveKGame).g);
  const float userValue = CurveDecode(Curve(grey, ctx.curveKUser).g);
  const float strength = injectedData.highlightExtension;
  const float base = max(300.0f * gameValue, 1e-06f);
  // Grouped so that equal curves with strength 1 give exactly the base.
  const float target =
      max(300.0f * (strength * userValue + (ctx.gameWhite - strength * ctx.userWhite)), 1e-06f);
  return float2(base, target);
}

// The factor that lifts such a pixel from base to target, faded in between y = 1 and 4.
float HighlightExtension(float y, ToneMapContext ctx) {
  const float2 levels = HighlightExtensionLevels(y, ctx);
  const float t = Smoothstep(saturate(log2(y) * 0.5f));
  return exp2(t * (log2(levels.y) - log2(levels.x)));
}

// The Vanilla+ colour in nits of a (graded) scene colour c, given its LUT sample `lut`, its RRT
// and the LUT curve's value of that RRT.
float3 VanillaPlusNits(float3 c, float3 lut, float3 rrt, float3 lutCurve, ToneMapContext ctx) {
  float3 v = 300.0f * CurveDecode(lut - lutCurve + Curve(rrt, ctx.curveKGame));
  const float y = min(Luminance709(max(c, 0.0f)), GAME_LUT_MAX_VALUE);
  if (y > 1.0f) {
    v *= HighlightExtension(y, ctx);
  }
  // Colour from the LUT, brightness from the re-based curve.
  const float3 d = 300.0f * CurveDecode(lut);
  const float3 rebased = max(d * DivideOr(Luminance709(v), Luminance709(d), 1.0f), 0.0f);
  return PeakClamp(rebased, injectedData.peakWhiteNits);
}

// The same for a colour not yet looked up.
float3 VanillaPlusNits(float3 c, ToneMapContext ctx) {
  const float3 rrt = ClampedRrt(c);
  return VanillaPlusNits(c, LutLookup(c, ctx.lutScale), rrt, Curve(rrt, ctx.curveKLut), ctx);
}

// Vanilla+ nits in the game's output encoding (the inverse of its `outputGamma` decode).
float3 VanillaPlusScene(float3 nits) {
  return Pow(300.0f / toneMapCB.outputNits, 1.0f / toneMapCB.outputGamma) *
         Pow(nits / 300.0f, 1.0f / 2.4f);
}

#endif
