// A small software rasteriser for Dear ImGui's draw data: textured, vertex-coloured triangles
// with clip rectangles and source-over alpha blending, as ImGui's reference backends render them.
// ImGui's geometry is 2-D in pixels, so the picture is exactly what ImGui asked to draw.
#pragma once

#include "sim/imgui/image.h"

struct ImDrawData;

namespace luxara::sim::imgui {

// Draws `data` into `target` (sized to the display already) with `texture` as the texture of
// every command (the overlay draws with the font atlas only).
void Rasterize(const ImDrawData& data, const Image& texture, Image& target);

}  // namespace luxara::sim::imgui
