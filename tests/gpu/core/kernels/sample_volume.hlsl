// Case i samples the 3D texture at the coordinate inputs[3i .. 3i+2] and writes the four
// channels to results[4i .. 4i+3].
StructuredBuffer<float> inputs : register(t0);
RWStructuredBuffer<float> results : register(u0);
Texture3D<float4> volume : register(t5);
SamplerState volumeSampler : register(s2);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint count, stride;
  results.GetDimensions(count, stride);
  if (4 * id.x + 3 < count) {
    const float3 coordinate =
        float3(inputs[3 * id.x], inputs[3 * id.x + 1], inputs[3 * id.x + 2]);
    const float4 texel = volume.SampleLevel(volumeSampler, coordinate, 0.0f);
    results[4 * id.x] = texel.r;
    results[4 * id.x + 1] = texel.g;
    results[4 * id.x + 2] = texel.b;
    results[4 * id.x + 3] = texel.a;
  }
}
