// The host's fonts: ImGui's default ProggyClean at 13 pixels with the host's icon font
// (Font Awesome) merged in, so icon characters such as U+F0E2 draw inside ordinary text.
#pragma once

#include <string>

#include "sim/imgui/image.h"

struct ImFontAtlas;

namespace luxara::sim::imgui {

inline constexpr float kBaseFontSize = 13.0f;
inline constexpr unsigned kIconFirst = 0xF000;
inline constexpr unsigned kIconLast = 0xF2E0;

struct FontAtlasResult {
  bool ok = false;
  std::string error;
  Image texture;  // the atlas as RGBA, the only texture the overlay draws with
};

// Adds the fonts to `atlas` (which must be empty) and builds it. Without the icon font file the
// base font still loads and the error names the file.
FontAtlasResult BuildFontAtlas(ImFontAtlas& atlas, const std::string& icon_font_path);

// Whether the atlas's first font has a glyph of its own for `codepoint` (not the fallback).
bool HasGlyph(const ImFontAtlas& atlas, unsigned codepoint);

}  // namespace luxara::sim::imgui
