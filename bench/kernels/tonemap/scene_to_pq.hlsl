// The cheapest pass that does the tone-map pass's job at all: read the scene, write PQ BT.2020.
// The tone-map benchmark measures against it.
#include "matrices.hlsli"
#include "transfer.hlsli"

Texture2D<float3> sceneTexture : register(t6);
SamplerState imageSampler : register(s2);
RWTexture2D<float4> outputImage : register(u0);

cbuffer FrameCBuffer : register(b2) {
  float2 invOutputSize;
};

// HLSL attributes and semantics are beyond the formatter.
// clang-format off
[numthreads(8, 8, 1)]
void main(uint3 threadId : SV_DispatchThreadID) {
  // clang-format on
  const float2 uv = (float2(threadId.xy) + 0.5f) * invOutputSize;
  const float3 scene = sceneTexture.SampleLevel(imageSampler, uv, 0.0f);
  outputImage[threadId.xy] = float4(PqEncode(mul(BT709_TO_BT2020, scene) * 0.02f), 1.0f);
}
