// Evaluates parts of the tone-map paths per case, for the tone-map tests. Thread i writes
// component i % 4 of case i / 4; the injected block arrives as push constants.
#include "tone_map_context.hlsli"
#include "tone_map_functions.h"
#include "vanilla_plus.hlsli"

StructuredBuffer<float> inputs : register(t0);
RWStructuredBuffer<float> results : register(u0);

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

// HLSL attributes and semantics are beyond the formatter.
// clang-format off
[numthreads(64, 1, 1)]
void main(uint3 threadId : SV_DispatchThreadID) {
  // clang-format on
  uint count;
  uint stride;
  results.GetDimensions(count, stride);
  const uint i = threadId.x;
  if (i >= count) {
    return;
  }
  const uint base = (i / 4) * 8;
  const float3 x = float3(inputs[base + 1], inputs[base + 2], inputs[base + 3]);
  const float3 p = float3(inputs[base + 4], inputs[base + 5], inputs[base + 6]);
  results[i] = Evaluate(uint(inputs[base]), x, p)[i % 4];
}
