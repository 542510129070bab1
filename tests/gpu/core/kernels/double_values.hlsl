// results[i] = 2 * inputs[i]; the plainest round trip through the core.
StructuredBuffer<float> inputs : register(t0);
RWStructuredBuffer<float> results : register(u0);

[numthreads(64, 1, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint count, stride;
  results.GetDimensions(count, stride);
  if (id.x < count) {
    results[id.x] = 2.0f * inputs[id.x];
  }
}
