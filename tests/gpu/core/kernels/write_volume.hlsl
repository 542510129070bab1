// Writes texel (i, j, l) of a 3D storage image as (i, j, l, i + j + l), the way the LUT builders
// fill GameLut with one thread per texel.
RWTexture3D<float4> volume : register(u0);

[numthreads(4, 4, 4)]
void main(uint3 id : SV_DispatchThreadID) {
  uint width, height, depth;
  volume.GetDimensions(width, height, depth);
  if (all(id < uint3(width, height, depth))) {
    volume[id] = float4(id, id.x + id.y + id.z);
  }
}
