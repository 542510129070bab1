// Evaluates parts of the tone-map paths per case, for the tone-map tests. Thread i writes
// component i % 4 of case i / 4; the injected block arrives as push constants.
#include "tone_map_context.hlsli"
#include "tone_map_functions.h"
#include "vanilla_plus.hlsli"

float4 Evaluate(uint function, float3 x, float3 p) {
  switch (function) {
    case LUXARA_FN_HIGHLIGHT_EXTENSION: {
      const ToneMapContext ctx = MakeToneMapContext(p.x);
      return float4(HighlightExtension(x.x, ctx), HighlightExtensionLevels(x.x, ctx), 0.0f);
    }
    case LUXARA_FN_PEAK_CLAMP:
      return float4(PeakClamp(x, p.x), 0.0f);
    case LUXARA_FN_GAME_WHITE_NITS: {
      const ToneMapContext ctx = MakeToneMapContext(p.x);
      return float4(300.0f * ctx.gameWhite, 300.0f * ctx.userWhite, 0.0f, 0.0f);
    }
  }
  return float4(-1.0f, -1.0f, -1.0f, -1.0f);
}

#include "case_kernel_main.hlsli"
