// LensEffectsProgram: the game's pre-tone-map pass (filter, scene, chromatic aberration, bloom,
// lens flare, S-curve) with the add-on's bloom and aberration factors. Writes the intermediate
// image at the unmirrored pixel.
#include "lens_effects.hlsli"

RWTexture2D<float4> outputImage : register(u0);

// HLSL attributes and semantics are beyond the formatter.
// clang-format off
[numthreads(8, 8, 1)]
void main(uint3 threadId : SV_DispatchThreadID) {
  // clang-format on
  const EffectSite site = MakeEffectSite(threadId.xy);
  outputImage[site.pixel] = float4(ApplyLensEffects(site), 1.0f);
}
