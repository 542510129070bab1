// The second half of the game's lens and film chain, run by the tone-map pass after the UI read:
// vignette, film grain and exposure.
#ifndef LUXARA_FILM_EFFECTS_HLSLI
#define LUXARA_FILM_EFFECTS_HLSLI

#include "lens_effects.hlsli"

Texture2D<float4> grainNoise : register(t13);
StructuredBuffer<float> autoExposure : register(t14);

float VignetteFactor() {
  return GameHdrOn() ? injectedData.vignetteStrength : 1.0f;
}

// Always applied; a factor of 0 switches it off.
float3 ApplyVignette(float3 c, float2 uv) {
  const float2 p = float2(toneMapCB.vignetteScaleX, toneMapCB.vignetteScaleY) * (2.0f * uv - 1.0f);
  const float r = max(length(p) - toneMapCB.vignetteRadius, 0.0f);
  const float falloff = 1.0f / (r * r * VignetteFactor() + 1.0f);
  return c * (falloff * falloff);
}

// Grain noise 0.5 is neutral, 0 halves and 1 doubles at full strength.
float3 ApplyFilmGrain(float3 c, float2 uv) {
  const float angle = toneMapCB.grainPhase * 6.2831855f;
  const float o = 2.0f * toneMapCB.grainPhase - 0.5f;
  const float2 p = float2(uv.x - o, toneMapCB.aspectScale * uv.y - o);
  float sine;
  float cosine;
  sincos(angle, sine, cosine);
  const float2 coordinate =
      float2(o - p.y * sine + p.x * cosine, o + p.x * sine + p.y * cosine) * toneMapCB.grainScale;
  const float g = 2.0f * grainNoise.SampleLevel(noiseSampler, coordinate, 0.0f).r;
  const float f = g >= 1.0f ? g : 1.0f / (2.0f - g);
  return c * ((f - 1.0f) * toneMapCB.grainStrength + 1.0f);
}

float3 ApplyExposure(float3 c) {
  return c * (autoExposure[0] * toneMapCB.exposureScale);
}

#endif
