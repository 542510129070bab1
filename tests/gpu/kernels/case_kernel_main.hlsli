// The entry point shared by the case-table test kernels. A kernel defines
// float4 Evaluate(uint function, float3 x, float3 p) and then includes this file. Each case is
// eight input floats (function number, x.xyz, p.xyz, unused); thread i writes component i % 4
// of case i / 4.
StructuredBuffer<float> inputs : register(t0);
RWStructuredBuffer<float> results : register(u0);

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
