// Writes a pattern of exactly representable values into a 2D storage image: for pixel (x, y),
// (x / 4, y / 4, 1 - x / 4, 1 / 3) with the image 4 pixels wide.
RWTexture2D<float4> image : register(u0);

[numthreads(8, 8, 1)]
void main(uint3 id : SV_DispatchThreadID) {
  uint width, height;
  image.GetDimensions(width, height);
  if (id.x < width && id.y < height) {
    image[id.xy] = float4(id.x / 4.0f, id.y / 4.0f, 1.0f - id.x / 4.0f, 1.0f / 3.0f);
  }
}
