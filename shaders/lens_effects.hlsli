// The first half of the game's lens and film chain, shared by the lens-effects pass and the
// tone-map pass: log-luminance filter, scene read, chromatic aberration, bloom, lens flare and the
// luminance S-curve. While the game outputs HDR the add-on's bloom and aberration factors scale
// the game's strengths; a factor of 0 or less skips the effect outright.
#ifndef LUXARA_LENS_EFFECTS_HLSLI
#define LUXARA_LENS_EFFECTS_HLSLI

#include "game_samplers.hlsli"
#include "injected_block.hlsli"
#include "math.hlsli"
#include "matrices.hlsli"
#include "tone_map_cb.hlsli"

Texture2D<float3> sceneTexture : register(t6);
Texture2D<float3> bloomTexture : register(t7);
Texture2D<float3> flareTexture : register(t8);
Texture2D<float3> flareGhostSource : register(t9);
Texture2D<float3> flareNoise : register(t10);
Texture2D<float3> aberrationSource : register(t11);

// log2 luminance of the group's 8 x 8 pixels and a one-pixel border, 10 values per row.
groupshared float luminanceTile[128];

// Where one thread works: the output pixel, the (possibly mirrored) source column and the
// texture coordinate every effect samples at.
struct EffectSite {
  uint2 pixel;
  uint sourceX;
  float2 uv;
};

EffectSite MakeEffectSite(uint2 threadId) {
  EffectSite site;
  site.pixel = uint2(toneMapCB.pixelOffset) + threadId;
  site.sourceX =
      toneMapCB.mirrorWidth != 0 ? uint(toneMapCB.mirrorWidth) - site.pixel.x : site.pixel.x;
  site.uv = (float2(site.sourceX, site.pixel.y) + 0.5f) * toneMapCB.invOutputSize;
  return site;
}

float BloomFactor() {
  return GameHdrOn() ? injectedData.bloomStrength : 1.0f;
}

float ChromaticAberrationFactor() {
  return GameHdrOn() ? injectedData.chromaticAberrationStrength : 1.0f;
}

float TileLogLuminance(float2 uv, int2 offset) {
  return log2(
      max(dot(sceneTexture.SampleLevel(luminanceSampler, uv, 0.0f, offset), Y709_EFFECTS), 1e-05f));
}

// Each of the 64 threads fills two tile entries; after the barrier each reads its 3 x 3
// neighbourhood. Every thread of the group must call this (the barrier).
float LogLuminanceFilterFactor(EffectSite site) {
  const uint n = (site.sourceX & 7u) | ((site.pixel.y & 7u) << 3);
  const uint row = (n * 3277u) >> 14;
  const uint pair = n - row * 5u;
  const float2 origin = float2(site.sourceX - (site.sourceX & 7u) + 2u * pair,
                               site.pixel.y - (site.pixel.y & 7u) + row);
  const float2 uv = (origin + 0.5f) * toneMapCB.invOutputSize;
  luminanceTile[10u * row + 2u * pair] = TileLogLuminance(uv, int2(-1, -1));
  luminanceTile[10u * row + 2u * pair + 1u] = TileLogLuminance(uv, int2(0, -1));
  GroupMemoryBarrierWithGroupSync();

  const uint b = (site.sourceX & 7u) + 10u * (site.pixel.y & 7u);
  const float centre = luminanceTile[b + 11u];
  const float lo = centre - 0.6f;
  const float hi = centre + 0.6f;
  const float corners = clamp(luminanceTile[b], lo, hi) + clamp(luminanceTile[b + 2u], lo, hi) +
                        clamp(luminanceTile[b + 20u], lo, hi) +
                        clamp(luminanceTile[b + 22u], lo, hi);
  const float edges = clamp(luminanceTile[b + 1u], lo, hi) + clamp(luminanceTile[b + 10u], lo, hi) +
                      clamp(luminanceTile[b + 12u], lo, hi) + clamp(luminanceTile[b + 21u], lo, hi);
  const float e = (toneMapCB.filterWeightCentre - 1.0f) * centre +
                  toneMapCB.filterWeightCorner * corners + toneMapCB.filterWeightEdge * edges;
  return exp2(e);
}

float3 ApplyChromaticAberration(float3 c, float2 uv, float factor) {
  const float2 d = float2(2.0f * uv.x - 1.0f, toneMapCB.aspectScale * (2.0f * uv.y - 1.0f));
  const float m = saturate(toneMapCB.caRadialScale * dot(d, d) - toneMapCB.caRadialOffset);
  const float s = toneMapCB.caStrength * m * factor;
  const float3 shifted =
      float3(aberrationSource.SampleLevel(imageSampler, uv, 0.0f).r,
             aberrationSource.SampleLevel(imageSampler, uv - s * d * 0.5f, 0.0f).g,
             aberrationSource.SampleLevel(imageSampler, uv - s * d, 0.0f).b);
  return c + saturate(1.6666f * m) * (shifted - c);
}

// Hue, chroma and value of an RGB colour (the HCV method).
float3 HueChromaValue(float3 q) {
  const float4 p =
      q.g < q.b ? float4(q.b, q.g, -1.0f, 2.0f / 3.0f) : float4(q.g, q.b, 0.0f, -1.0f / 3.0f);
  const float4 v = q.r < p.x ? float4(p.x, p.y, p.w, q.r) : float4(q.r, p.y, p.z, p.x);
  const float chroma = v.x - min(v.w, v.y);
  const float hue = abs((v.w - v.y) / (6.0f * chroma + 1e-10f) + v.z);
  return float3(hue, chroma / (v.x + 1e-10f), v.x);
}

// The flare's ghost: the ghost source re-hued by noise and weighted by a second noise channel.
float3 FlareGhost(float2 uv) {
  const float3 hsv =
      HueChromaValue(flareGhostSource.SampleLevel(imageSampler, uv + toneMapCB.flareOffset, 0.0f));
  const float3 noise = flareNoise.SampleLevel(noiseSampler, 2.0f * uv, 0.0f);
  float hue = hsv.x - 0.25f + noise.r * 0.5f;
  if (hue < 0.0f) {
    hue += 1.0f;
  }
  const float3 rgb = saturate(float3(abs(6.0f * hue - 3.0f) - 1.0f, 2.0f - abs(6.0f * hue - 2.0f),
                                     2.0f - abs(6.0f * hue - 4.0f)));
  const float3 colour = ((rgb - 1.0f) * hsv.y + 1.0f) * hsv.z;
  return colour * colour * 16.0f * Pow(noise.g, 8.0f);
}

float3 ApplySCurve(float3 c) {
  const float l = saturate(dot(c, float3(0.3f, 0.5f, 0.2f)));
  const float curved = l + (Smootherstep(l) - l) * toneMapCB.sCurveStrength;
  return c * curved / max(l, 1e-05f);
}

// Steps shared by both passes, from the filter to the S-curve.
float3 ApplyLensEffects(EffectSite site) {
  float3 c = sceneTexture.SampleLevel(imageSampler, site.uv, 0.0f);
  if (toneMapCB.filterOn != 0.0f) {
    c *= LogLuminanceFilterFactor(site);
  }

  const float aberration = ChromaticAberrationFactor();
  if (toneMapCB.caOn != 0.0f && aberration > 0.0f) {
    c = ApplyChromaticAberration(c, site.uv, aberration);
  }
  const float bloom = BloomFactor();
  if (toneMapCB.bloomOn != 0.0f && bloom > 0.0f) {
    c += bloom * bloomTexture.SampleLevel(imageSampler, site.uv, 0.0f);
  }
  if (toneMapCB.flareOn != 0.0f) {
    c += flareTexture.SampleLevel(imageSampler, site.uv, 0.0f) + FlareGhost(site.uv);
  }
  if (toneMapCB.sCurveStrength != 0.0f) {
    c = ApplySCurve(c);
  }
  return c;
}

#endif
