// One resource of each register class the programs use, at the registers they use them:
// b2 cbuffer, s2 sampler, u0 storage image, t5 3D texture, t14 structured buffer, and the
// injected block. Pixel (0, 0) of u0 receives t5 sampled at its centre, times b2's scale, times
// t14[0], times the block's peakWhiteNits.
#include "injected_block.hlsli"

cbuffer ScaleCBuffer : register(b2) {
  float4 scale;
};
SamplerState lutSampler : register(s2);
RWTexture2D<float4> output : register(u0);
Texture3D<float4> lut : register(t5);
StructuredBuffer<float> exposure : register(t14);

[numthreads(1, 1, 1)]
void main() {
  const float4 texel = lut.SampleLevel(lutSampler, float3(0.5f, 0.5f, 0.5f), 0.0f);
  output[uint2(0, 0)] = texel * scale * exposure[0] * injectedData.peakWhiteNits;
}
