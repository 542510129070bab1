/*
 * Draws ImGui's triangles into an RGBA image on the CPU. Rasterize walks the draw lists in order,
 * turns each command's clip rectangle into pixel bounds inside the target and hands its triangles
 * to DrawTriangle. That tests pixel centres with edge functions, interpolates colour and texture
 * coordinates, multiplies by the sampled texel and blends the result. Blending reads what is
 * already in the target, so the order of commands and triangles decides what ends up on top.
 */
#include "sim/imgui/rasterizer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace luxara::sim::imgui {
namespace {

struct Color {
  float r, g, b, a;
};

// The shifts come from ImGui's macros because the channel order of a packed colour is a build
// option.
Color Unpack(ImU32 c) {
  return {((c >> IM_COL32_R_SHIFT) & 0xFF) / 255.0f, ((c >> IM_COL32_G_SHIFT) & 0xFF) / 255.0f,
          ((c >> IM_COL32_B_SHIFT) & 0xFF) / 255.0f, ((c >> IM_COL32_A_SHIFT) & 0xFF) / 255.0f};
}

// Bilinear, clamped to the edge: the atlas's white pixel and glyphs sample as ImGui expects.
Color Sample(const Image& texture, float u, float v) {
  // Texel centres lie at half positions, hence the 0.5. In a texture 4 wide, u = 0.375 gives x =
  // 1, texel 1 alone, while u = 0.5 gives 1.5, an even mix of texels 1 and 2.
  const float x = u * texture.width - 0.5f;
  const float y = v * texture.height - 0.5f;
  // A plain cast would round -0.5 at the left edge to 0 and make fx negative. Floor gives -1 with
  // fx = 0.5, and the clamp then turns both neighbours into texel 0.
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0;
  const float fy = y - y0;
  auto texel = [&](int tx, int ty) {
    tx = std::clamp(tx, 0, texture.width - 1);
    ty = std::clamp(ty, 0, texture.height - 1);
    const uint8_t* p = texture.Pixel(tx, ty);
    return Color{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  };
  const Color a = texel(x0, y0), b = texel(x0 + 1, y0);
  const Color c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
  auto mix = [&](float p, float q, float r, float s) {
    return (p * (1 - fx) + q * fx) * (1 - fy) + (r * (1 - fx) + s * fx) * fy;
  };
  return {mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b),
          mix(a.a, b.a, c.a, d.a)};
}

uint8_t ToByte(float value) {
  // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128.
  return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Source-over blending of a non-premultiplied colour onto the target pixel.
void Blend(uint8_t* pixel, const Color& src) {
  // Besides saving work, this keeps out_a above zero for the division below.
  if (src.a <= 0.0f)
    return;
  const float dst_a = pixel[3] / 255.0f;
  const float out_a = src.a + dst_a * (1.0f - src.a);
  auto channel = [&](float s, uint8_t d) {
    return (s * src.a + d / 255.0f * dst_a * (1.0f - src.a)) / out_a;
  };
  pixel[0] = ToByte(channel(src.r, pixel[0]));
  pixel[1] = ToByte(channel(src.g, pixel[1]));
  pixel[2] = ToByte(channel(src.b, pixel[2]));
  pixel[3] = ToByte(out_a);
}

struct Clip {
  int x0, y0, x1, y1;  // pixel bounds, x1/y1 exclusive
};

// Twice the signed area of the triangle a, b, (x, y): zero on the line through a and b, with a
// sign that tells the side.
float Edge(const ImVec2& a, const ImVec2& b, float x, float y) {
  return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// Weight of a pixel on an edge: inside when positive; on the edge itself only for edges
// pointing one way, so the shared edge of two triangles is drawn once.
bool Inside(float weight, const ImVec2& a, const ImVec2& b) {
  if (weight != 0.0f)
    return weight > 0.0f;
  // Triangles with the same winding run along a shared edge in opposite directions, and this test
  // holds for exactly one of them. Without it, translucent shapes would show seams or doubled
  // pixels.
  return b.y > a.y || (b.y == a.y && b.x < a.x);
}

// Fills the pixel centres inside the triangle, interpolating colour and texture coordinates.
void DrawTriangle(const ImDrawVert* v0, const ImDrawVert* v1, const ImDrawVert* v2,
                  const ImVec2& offset, const Image& texture, const Clip& clip, Image& target) {
  ImVec2 p0(v0->pos.x - offset.x, v0->pos.y - offset.y);
  ImVec2 p1(v1->pos.x - offset.x, v1->pos.y - offset.y);
  ImVec2 p2(v2->pos.x - offset.x, v2->pos.y - offset.y);
  float area = Edge(p0, p1, p2.x, p2.y);
  if (area == 0.0f)
    return;
  // Inside expects a positive area, but the input may have either winding. Vertices and positions
  // are swapped together so that each corner keeps its own colour and texture coordinates.
  if (area < 0.0f) {
    std::swap(v1, v2);
    std::swap(p1, p2);
    area = -area;
  }
  // The triangle's bounding box is cut to the clip rectangle, which Rasterize has already limited
  // to the target, so Pixel gets coordinates within the image.
  const int min_x = std::max(clip.x0, static_cast<int>(std::floor(std::min({p0.x, p1.x, p2.x}))));
  const int max_x = std::min(clip.x1, static_cast<int>(std::ceil(std::max({p0.x, p1.x, p2.x}))));
  const int min_y = std::max(clip.y0, static_cast<int>(std::floor(std::min({p0.y, p1.y, p2.y}))));
  const int max_y = std::min(clip.y1, static_cast<int>(std::ceil(std::max({p0.y, p1.y, p2.y}))));
  const Color c0 = Unpack(v0->col), c1 = Unpack(v1->col), c2 = Unpack(v2->col);
  for (int y = min_y; y < max_y; ++y) {
    for (int x = min_x; x < max_x; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      // Each weight belongs to the corner opposite its edge, and the three add up to the area. For
      // corners (0,0), (4,0), (0,4) and the centre (0.5, 0.5) they are 12, 2 and 2 of 16, so the
      // first corner counts for 0.75.
      const float w0 = Edge(p1, p2, px, py);
      const float w1 = Edge(p2, p0, px, py);
      const float w2 = Edge(p0, p1, px, py);
      if (!Inside(w0, p1, p2) || !Inside(w1, p2, p0) || !Inside(w2, p0, p1))
        continue;
      const float b0 = w0 / area, b1 = w1 / area, b2 = w2 / area;
      const Color tex = Sample(texture, v0->uv.x * b0 + v1->uv.x * b1 + v2->uv.x * b2,
                               v0->uv.y * b0 + v1->uv.y * b1 + v2->uv.y * b2);
      const Color src = {
          (c0.r * b0 + c1.r * b1 + c2.r * b2) * tex.r, (c0.g * b0 + c1.g * b1 + c2.g * b2) * tex.g,
          (c0.b * b0 + c1.b * b1 + c2.b * b2) * tex.b, (c0.a * b0 + c1.a * b1 + c2.a * b2) * tex.a};
      Blend(target.Pixel(x, y), src);
    }
  }
}

}  // namespace

void Rasterize(const ImDrawData& data, const Image& texture, Image& target) {
  const ImVec2 offset = data.DisplayPos;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr || cmd.ElemCount == 0)
        continue;
      // Clip rectangles share the vertices' coordinate space, so the display origin is subtracted
      // here too. Fractional bounds are widened to whole pixels.
      const Clip clip = {
          std::max(0, static_cast<int>(std::floor(cmd.ClipRect.x - offset.x))),
          std::max(0, static_cast<int>(std::floor(cmd.ClipRect.y - offset.y))),
          std::min(target.width, static_cast<int>(std::ceil(cmd.ClipRect.z - offset.x))),
          std::min(target.height, static_cast<int>(std::ceil(cmd.ClipRect.w - offset.y)))};
      if (clip.x0 >= clip.x1 || clip.y0 >= clip.y1)
        continue;
      // Indices count from the command's own vertex offset, not from the start of the list's
      // buffer.
      const ImDrawIdx* indices = list.IdxBuffer.Data + cmd.IdxOffset;
      const ImDrawVert* vertices = list.VtxBuffer.Data + cmd.VtxOffset;
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        DrawTriangle(&vertices[indices[i]], &vertices[indices[i + 1]], &vertices[indices[i + 2]],
                     offset, texture, clip, target);
      }
    }
  }
}

}  // namespace luxara::sim::imgui
