// The contract between the LUT builders and the tone-map pass: the grid of `GameLut`, where a
// colour is looked up, and how the peak parameter k travels in the alpha of the first 16 texels.
#ifndef LUXARA_GAME_LUT_HLSLI
#define LUXARA_GAME_LUT_HLSLI

#include "math.hlsli"

static const uint GAME_LUT_SIZE = 32;
// The grid covers 2^-10.5 .. 2^5.5 of scene-linear BT.709.
static const float GAME_LUT_MIN_VALUE = 0.00069053395f;
static const float GAME_LUT_MAX_VALUE = 45.254833f;

// The linear value texel index n stands for on each axis.
float3 GameLutGridValue(uint3 n) {
  return exp2(0.516129f * float3(n) - 10.5f);
}

// Texture coordinate of a linear colour; lands on texel centres, the sampler clamps outside.
float3 GameLutCoordinate(float3 c) {
  return log2(c) * 0.060546875f + 0.6513672f;
}

// Alpha of a texel: texels x = 0..15 of the first row carry two bits of k each.
float GameLutAlpha(uint3 texel, float k) {
  if (texel.x >= 16 || texel.y != 0 || texel.z != 0) {
    return 1.0f;
  }
  return float((asuint(k) >> (2 * texel.x)) & 3u) / 3.0f;
}

// The two bits one texel's alpha carries, rounded to nearest with ties to even.
uint GameLutAlphaBits(float alpha) {
  const float scaled = alpha * 3.0f;
  const float below = floor(scaled);
  const float fraction = scaled - below;
  const bool up = fraction > 0.5f || (fraction == 0.5f && fmod(below, 2.0f) == 1.0f);
  return uint(clamp(below + (up ? 1.0f : 0.0f), 0.0f, 3.0f));
}

// k from its 32 reassembled bits, or 0 when it is no plausible peak parameter (a LUT without
// packed k reads as all bits set, a NaN, which fails the range test).
float GameLutScaleFromBits(uint bits) {
  const float k = asfloat(bits);
  return (k > 0.1f && k < 10.0f) ? k : 0.0f;
}

#endif
