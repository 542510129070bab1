/*
 * Builds the font atlas in two steps, the default font first and then the icon glyphs merged into
 * it, and copies the finished texture out as RGBA. HasGlyph then looks in that same first font, so
 * it covers text and icons alike.
 */
#include "sim/imgui/font_atlas.h"

#include <imgui.h>

#include <cstring>
#include <filesystem>

namespace luxara::sim::imgui {

FontAtlasResult BuildFontAtlas(ImFontAtlas& atlas, const std::string& icon_font_path) {
  FontAtlasResult result;
  ImFontConfig base;
  base.SizePixels = kBaseFontSize;
  atlas.AddFontDefault(&base);

  // ImGui keeps the pointer to the ranges until the atlas is built.
  static const ImWchar kIconRanges[] = {static_cast<ImWchar>(kIconFirst),
                                        static_cast<ImWchar>(kIconLast), 0};
  // Checked beforehand because ImGui asserts when it cannot open a font file.
  if (std::filesystem::is_regular_file(icon_font_path)) {
    ImFontConfig icons;
    // Merging adds the glyphs to the font added just before, so the default font has to come
    // first.
    icons.MergeMode = true;
    icons.PixelSnapH = true;
    // Gives each icon an advance of at least 13 pixels, so narrow icons still line up in a column.
    icons.GlyphMinAdvanceX = kBaseFontSize;
    std::strncpy(icons.Name, "Font Awesome", sizeof(icons.Name) - 1);
    atlas.AddFontFromFileTTF(icon_font_path.c_str(), kBaseFontSize, &icons, kIconRanges);
  } else {
    result.error = "icon font not found: " + icon_font_path;
  }

  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  if (!atlas.Build()) {
    result.error = "font atlas build failed";
    return result;
  }
  atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
  result.texture = Image(width, height);
  // The atlas owns the pixels it returned; the copy lets the result outlive it.
  std::memcpy(result.texture.rgba.data(), pixels, result.texture.rgba.size());
  // A missing icon font leaves ok false although the texture is filled and usable for plain text.
  result.ok = result.error.empty();
  return result;
}

bool HasGlyph(const ImFontAtlas& atlas, unsigned codepoint) {
  if (atlas.Fonts.empty())
    return false;
  return atlas.Fonts[0]->FindGlyphNoFallback(static_cast<ImWchar>(codepoint)) != nullptr;
}

}  // namespace luxara::sim::imgui
