// Evaluates parts of the tone-map paths per case, for the tone-map tests. Thread i writes
// component i % 4 of case i / 4; the injected block arrives as push constants.
#include "tone_map_context.hlsli"
#include "tone_map_functions.h"
#include "vanilla_plus.hlsli"

// The context the tone-map pass shares across a group, for k = p.x.
ToneMapContext ContextFor(float k) {
  return MakeToneMapContext(k, PeakCurveOf(injectedData.gamePeakInput),
                            PeakCurveOf(injectedData.peakWhiteNits));
}

float4 Evaluate(uint function, float3 x, float3 p) {
  switch (function) {
    case LUXARA_FN_HIGHLIGHT_EXTENSION: {
      const ToneMapContext ctx = ContextFor(p.x);
      const RrtOutput greyRrt = AcesRrtOfGrey(x.x);
      return float4(HighlightExtension(x.x, greyRrt, ctx), HighlightExtensionLevels(greyRrt, ctx),
                    0.0f);
    }
    case LUXARA_FN_PEAK_CLAMP:
      return float4(PeakClamp(x, p.x), 0.0f);
    case LUXARA_FN_GAME_WHITE_NITS: {
      const ToneMapContext ctx = ContextFor(p.x);
      return float4(300.0f * ctx.gameWhite, 300.0f * ctx.userWhite, 0.0f, 0.0f);
    }
  }
  return float4(-1.0f, -1.0f, -1.0f, -1.0f);
}

#include "case_kernel_main.hlsli"
