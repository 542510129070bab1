// The host's Dear ImGui as the add-on reaches it: a table of function pointers that the host
// hands out for one ImGui version, plus the plain types, numbers and style fields the add-on
// uses. The numbers are those of that version (colour indices, style variables, flags, keys);
// a host running another ImGui translates them behind the table. Add-on code includes this
// header only, never an <imgui.h>. Everything lives in luxara::imgui so that a host-side file
// can include a real Dear ImGui beside it without clashes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace luxara::imgui {

// The ImGui version whose table and numbers the add-on is built against.
inline constexpr uint32_t kVersion = 19250;

struct ImVec2 {
  float x = 0.0f;
  float y = 0.0f;
};

struct ImVec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

// A packed colour, 0xAABBGGRR.
using ImU32 = uint32_t;

// Opaque host objects: the add-on only passes them back through the table.
struct ImFont;
struct ImDrawList;

using ImGuiCol = int;
using ImGuiStyleVar = int;
using ImGuiKey = int;
using ImGuiTreeNodeFlags = int;
using ImGuiSliderFlags = int;
using ImGuiInputTextFlags = int;
using ImGuiHoveredFlags = int;
using ImGuiButtonFlags = int;
using ImDrawFlags = int;

// Colour indices.
inline constexpr ImGuiCol ImGuiCol_Text = 0;
inline constexpr ImGuiCol ImGuiCol_TextDisabled = 1;
inline constexpr ImGuiCol ImGuiCol_Border = 5;
inline constexpr ImGuiCol ImGuiCol_FrameBg = 7;
inline constexpr ImGuiCol ImGuiCol_FrameBgHovered = 8;
inline constexpr ImGuiCol ImGuiCol_FrameBgActive = 9;
inline constexpr ImGuiCol ImGuiCol_SliderGrab = 19;
inline constexpr ImGuiCol ImGuiCol_SliderGrabActive = 20;
inline constexpr ImGuiCol ImGuiCol_Button = 21;
inline constexpr ImGuiCol ImGuiCol_ButtonHovered = 22;
inline constexpr ImGuiCol ImGuiCol_ButtonActive = 23;
inline constexpr ImGuiCol ImGuiCol_Header = 24;
inline constexpr ImGuiCol ImGuiCol_HeaderHovered = 25;
inline constexpr ImGuiCol ImGuiCol_HeaderActive = 26;
inline constexpr ImGuiCol ImGuiCol_TextSelectedBg = 53;
// Room for every colour index of this version in ImGuiStyle::Colors.
inline constexpr int kStyleColorCapacity = 64;

// Style variables (float form).
inline constexpr ImGuiStyleVar ImGuiStyleVar_FrameRounding = 12;

// Tree-node flags.
inline constexpr ImGuiTreeNodeFlags ImGuiTreeNodeFlags_DefaultOpen = 1 << 5;
inline constexpr ImGuiTreeNodeFlags ImGuiTreeNodeFlags_SpanFullWidth = 1 << 12;

// Slider flags.
inline constexpr ImGuiSliderFlags ImGuiSliderFlags_Logarithmic = 1 << 5;
inline constexpr ImGuiSliderFlags ImGuiSliderFlags_NoInput = 1 << 7;

// Input-text flags.
inline constexpr ImGuiInputTextFlags ImGuiInputTextFlags_CallbackResize = 1 << 22;

// Keys.
inline constexpr ImGuiKey ImGuiKey_LeftArrow = 513;
inline constexpr ImGuiKey ImGuiKey_RightArrow = 514;
inline constexpr ImGuiKey ImGuiKey_GamepadDpadLeft = 638;
inline constexpr ImGuiKey ImGuiKey_GamepadDpadRight = 639;

// Draw-list corner flags for rounded rectangles.
inline constexpr ImDrawFlags ImDrawFlags_RoundCornersTopLeft = 1 << 4;
inline constexpr ImDrawFlags ImDrawFlags_RoundCornersTopRight = 1 << 5;
inline constexpr ImDrawFlags ImDrawFlags_RoundCornersBottomLeft = 1 << 6;
inline constexpr ImDrawFlags ImDrawFlags_RoundCornersBottomRight = 1 << 7;
inline constexpr ImDrawFlags ImDrawFlags_RoundCornersNone = 1 << 8;
inline constexpr ImDrawFlags ImDrawFlags_RoundCornersLeft =
    ImDrawFlags_RoundCornersTopLeft | ImDrawFlags_RoundCornersBottomLeft;
inline constexpr ImDrawFlags ImDrawFlags_RoundCornersRight =
    ImDrawFlags_RoundCornersTopRight | ImDrawFlags_RoundCornersBottomRight;

// The style fields the add-on reads. The host keeps this struct current for its own style.
struct ImGuiStyle {
  float FontSizeBase = 13.0f;  // unscaled size of the current font, the reference for PushFont
  ImVec2 FramePadding;
  ImVec2 ItemInnerSpacing;
  float FrameRounding = 0.0f;
  float FrameBorderSize = 0.0f;
  ImVec4 Colors[kStyleColorCapacity];
};

// What a resize callback of InputTextWithHint receives. With CallbackResize the host calls back
// with EventFlag == ImGuiInputTextFlags_CallbackResize when the text needs BufTextLen + 1 bytes;
// the callback must make Buf point at storage of at least that size (and may update BufSize).
struct ImGuiInputTextCallbackData {
  ImGuiInputTextFlags EventFlag = 0;
  ImGuiInputTextFlags Flags = 0;
  void* UserData = nullptr;
  char* Buf = nullptr;
  int BufTextLen = 0;
  int BufSize = 0;
  bool BufDirty = false;
};
using ImGuiInputTextCallback = int (*)(ImGuiInputTextCallbackData* data);

// The host's ImGui function table: only the functions the add-on calls. Every entry takes all
// its arguments (no defaults through a function pointer); the variadic ones are printf-style.
struct FunctionTable {
  // Style, fonts and colours.
  ImGuiStyle& (*GetStyle)();
  float (*GetFontSize)();
  ImFont* (*GetFont)();
  void (*PushFont)(ImFont* font, float font_size_base);
  void (*PopFont)();
  void (*PushStyleColor)(ImGuiCol index, const ImVec4& colour);
  void (*PopStyleColor)(int count);
  void (*PushStyleVar)(ImGuiStyleVar index, float value);
  void (*PopStyleVar)(int count);
  const ImVec4& (*GetStyleColorVec4)(ImGuiCol index);
  ImU32 (*GetColorU32)(ImGuiCol index, float alpha_multiplier);
  void (*ColorConvertRGBtoHSV)(float r, float g, float b, float& h, float& s, float& v);
  void (*ColorConvertHSVtoRGB)(float h, float s, float v, float& r, float& g, float& b);

  // Layout and cursor.
  ImVec2 (*GetCursorPos)();
  void (*SetCursorPos)(const ImVec2& position);
  ImVec2 (*GetCursorScreenPos)();
  void (*SameLine)(float offset_from_start_x, float spacing);
  void (*Indent)(float width);
  void (*Unindent)(float width);
  void (*BeginGroup)();
  void (*EndGroup)();
  void (*AlignTextToFramePadding)();
  void (*Dummy)(const ImVec2& size);
  float (*CalcItemWidth)();
  float (*GetFrameHeight)();
  float (*GetTextLineHeight)();
  ImVec2 (*CalcTextSize)(const char* text, const char* text_end, bool hide_text_after_double_hash,
                         float wrap_width);

  // Identity, trees and disabled blocks.
  void (*PushID)(const char* id);
  void (*PopID)();
  bool (*TreeNodeEx)(const char* label, ImGuiTreeNodeFlags flags);
  void (*TreePop)();
  void (*BeginDisabled)(bool disabled);
  void (*EndDisabled)();

  // Widgets.
  bool (*SliderFloat)(const char* label, float* value, float min, float max, const char* format,
                      ImGuiSliderFlags flags);
  bool (*SliderInt)(const char* label, int* value, int min, int max, const char* format,
                    ImGuiSliderFlags flags);
  bool (*Button)(const char* label, const ImVec2& size);
  bool (*InvisibleButton)(const char* id, const ImVec2& size, ImGuiButtonFlags flags);
  bool (*InputTextWithHint)(const char* label, const char* hint, char* buffer, size_t buffer_size,
                            ImGuiInputTextFlags flags, ImGuiInputTextCallback callback,
                            void* user_data);
  void (*LabelText)(const char* label, const char* format, ...);
  void (*BulletText)(const char* format, ...);
  void (*TextWrapped)(const char* format, ...);
  void (*Text)(const char* format, ...);
  void (*TextUnformatted)(const char* text, const char* text_end);
  void (*SetItemTooltip)(const char* format, ...);

  // The last item and input.
  ImVec2 (*GetItemRectMin)();
  ImVec2 (*GetItemRectMax)();
  bool (*IsItemHovered)(ImGuiHoveredFlags flags);
  bool (*IsItemActive)();
  bool (*IsItemFocused)();
  ImVec2 (*GetMousePos)();
  bool (*IsKeyPressed)(ImGuiKey key, bool repeat);

  // Drawing.
  ImDrawList* (*GetWindowDrawList)();
  void (*AddRectFilled)(ImDrawList* list, const ImVec2& min, const ImVec2& max, ImU32 colour,
                        float rounding, ImDrawFlags flags);
  void (*AddRect)(ImDrawList* list, const ImVec2& min, const ImVec2& max, ImU32 colour,
                  float rounding, ImDrawFlags flags, float thickness);
  void (*AddText)(ImDrawList* list, ImFont* font, float font_size, const ImVec2& position,
                  ImU32 colour, const char* text, const char* text_end, float wrap_width,
                  const ImVec4* clip_rect);
};

}  // namespace luxara::imgui
