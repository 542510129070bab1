// The host's Dear ImGui as the add-on reaches it: the table of function pointers that the host
// hands out for one ImGui version, plus the plain types, numbers and style fields the add-on
// uses. The numbers are those of that version (colour indices, style variables, flags, keys);
// a host running another ImGui translates them behind the table. Add-on code includes this
// header only, never an <imgui.h>. Everything lives in luxara::imgui so that a host-side file
// can include a real Dear ImGui beside it without clashes.
//
// The host is built with MSVC. A free function that returns ImVec2 (a class with constructors)
// returns it there through a hidden result pointer passed first, where GCC would use a register,
// so every such entry is declared with that pointer spelled out and returns it; the helpers
// below give callers the plain form. ImGui's variadic text functions reach the table only in
// their va_list form (TextV, ...); the helpers below are the printf-style forms.
//
// Only C headers, so that the MSVC-compiled side of the Windows test can include it too.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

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
using ImWchar = uint16_t;

// Opaque host objects: the add-on only passes them back through the table.
struct ImFont;
struct ImDrawList;
struct ImGuiContext;

using ImGuiCol = int;
using ImGuiStyleVar = int;
using ImGuiKey = int;
using ImGuiDir = int;
using ImGuiTreeNodeFlags = int;
using ImGuiSliderFlags = int;
using ImGuiInputTextFlags = int;
using ImGuiHoveredFlags = int;
using ImGuiButtonFlags = int;
using ImDrawFlags = int;

// Colour indices (the docking build's numbering).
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
// How many colours the host's style has (ImGuiStyle::Colors).
inline constexpr ImGuiCol ImGuiCol_COUNT = 62;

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

// The head of the host's style, up to the last field the add-on reads. The host's struct goes on
// past ItemInnerSpacing (among much else its Colors[ImGuiCol_COUNT], at an offset that differs
// between builds), so the add-on only ever holds the host's style by reference, never copies it,
// and reads colours through GetStyleColorVec4 instead of from the struct.
struct ImGuiStyle {
  float FontSizeBase = 13.0f;  // unscaled size of the current font, the reference for PushFont
  float FontScaleMain = 1.0f;
  float FontScaleDpi = 1.0f;
  float Alpha = 1.0f;
  float DisabledAlpha = 0.6f;
  ImVec2 WindowPadding;
  float WindowRounding = 0.0f;
  float WindowBorderSize = 0.0f;
  float WindowBorderHoverPadding = 0.0f;
  ImVec2 WindowMinSize;
  ImVec2 WindowTitleAlign;
  ImGuiDir WindowMenuButtonPosition = 0;
  float ChildRounding = 0.0f;
  float ChildBorderSize = 0.0f;
  float PopupRounding = 0.0f;
  float PopupBorderSize = 0.0f;
  ImVec2 FramePadding;
  float FrameRounding = 0.0f;
  float FrameBorderSize = 0.0f;
  ImVec2 ItemSpacing;
  ImVec2 ItemInnerSpacing;

  ImGuiStyle() = default;
  ImGuiStyle(const ImGuiStyle&) = delete;
  ImGuiStyle& operator=(const ImGuiStyle&) = delete;
};

static_assert(offsetof(ImGuiStyle, FontSizeBase) == 0);
static_assert(offsetof(ImGuiStyle, WindowPadding) == 20);
static_assert(offsetof(ImGuiStyle, WindowMenuButtonPosition) == 56);
static_assert(offsetof(ImGuiStyle, PopupBorderSize) == 72);
static_assert(offsetof(ImGuiStyle, FramePadding) == 76);
static_assert(offsetof(ImGuiStyle, FrameRounding) == 84);
static_assert(offsetof(ImGuiStyle, FrameBorderSize) == 88);
static_assert(offsetof(ImGuiStyle, ItemSpacing) == 92);
static_assert(offsetof(ImGuiStyle, ItemInnerSpacing) == 100);

// What a resize callback of InputTextWithHint receives. With CallbackResize the host calls back
// with EventFlag == ImGuiInputTextFlags_CallbackResize when the text needs BufTextLen + 1 bytes;
// the callback must make Buf point at storage of at least that size (and may update BufSize).
struct ImGuiInputTextCallbackData {
  ImGuiContext* Ctx = nullptr;
  ImGuiInputTextFlags EventFlag = 0;
  ImGuiInputTextFlags Flags = 0;
  void* UserData = nullptr;
  ImWchar EventChar = 0;
  ImGuiKey EventKey = 0;
  char* Buf = nullptr;
  int BufTextLen = 0;
  int BufSize = 0;
  bool BufDirty = false;
  int CursorPos = 0;
  int SelectionStart = 0;
  int SelectionEnd = 0;
};
using ImGuiInputTextCallback = int (*)(ImGuiInputTextCallbackData* data);

static_assert(offsetof(ImGuiInputTextCallbackData, Ctx) == 0);
static_assert(offsetof(ImGuiInputTextCallbackData, EventFlag) == 8);
static_assert(offsetof(ImGuiInputTextCallbackData, Flags) == 12);
static_assert(offsetof(ImGuiInputTextCallbackData, UserData) == 16);
static_assert(offsetof(ImGuiInputTextCallbackData, EventChar) == 24);
static_assert(offsetof(ImGuiInputTextCallbackData, EventKey) == 28);
static_assert(offsetof(ImGuiInputTextCallbackData, Buf) == 32);
static_assert(offsetof(ImGuiInputTextCallbackData, BufTextLen) == 40);
static_assert(offsetof(ImGuiInputTextCallbackData, BufSize) == 44);
static_assert(offsetof(ImGuiInputTextCallbackData, BufDirty) == 48);
static_assert(offsetof(ImGuiInputTextCallbackData, CursorPos) == 52);
static_assert(offsetof(ImGuiInputTextCallbackData, SelectionStart) == 56);
static_assert(offsetof(ImGuiInputTextCallbackData, SelectionEnd) == 60);
static_assert(sizeof(ImGuiInputTextCallbackData) == 64);

// An entry the add-on never calls: only its place in the table matters.
using OpaqueEntry = const void*;

// The host's table, every entry in its place. Entries take all their arguments (no defaults
// through a function pointer).
struct FunctionTable {
// Each entry's function type is named first (name##Signature): an alias, unlike a template
// argument, keeps the attributes MinGW's va_list carries.
#define LUXARA_IMGUI_ENTRY(name, ...)  \
  using name##Signature = __VA_ARGS__; \
  name##Signature* name;
#define LUXARA_IMGUI_OPAQUE(name) OpaqueEntry name;
#include "host/imgui_entries.inc"
#undef LUXARA_IMGUI_ENTRY
#undef LUXARA_IMGUI_OPAQUE
};

inline constexpr size_t kEntryCount = 421;
static_assert(sizeof(FunctionTable) == kEntryCount * 8 && sizeof(FunctionTable) == 3368);
// Where the host keeps each entry the add-on calls.
static_assert(offsetof(FunctionTable, GetStyle) == 8);
static_assert(offsetof(FunctionTable, GetWindowDrawList) == 96);
static_assert(offsetof(FunctionTable, PushFont) == 352);
static_assert(offsetof(FunctionTable, PopFont) == 360);
static_assert(offsetof(FunctionTable, GetFont) == 368);
static_assert(offsetof(FunctionTable, GetFontSize) == 376);
static_assert(offsetof(FunctionTable, PushStyleColor2) == 400);
static_assert(offsetof(FunctionTable, PopStyleColor) == 408);
static_assert(offsetof(FunctionTable, PushStyleVar) == 416);
static_assert(offsetof(FunctionTable, PopStyleVar) == 448);
static_assert(offsetof(FunctionTable, CalcItemWidth) == 496);
static_assert(offsetof(FunctionTable, GetColorU32) == 528);
static_assert(offsetof(FunctionTable, GetStyleColorVec4) == 552);
static_assert(offsetof(FunctionTable, GetCursorScreenPos) == 560);
static_assert(offsetof(FunctionTable, GetCursorPos) == 584);
static_assert(offsetof(FunctionTable, SetCursorPos) == 608);
static_assert(offsetof(FunctionTable, SameLine) == 648);
static_assert(offsetof(FunctionTable, Dummy) == 672);
static_assert(offsetof(FunctionTable, Indent) == 680);
static_assert(offsetof(FunctionTable, Unindent) == 688);
static_assert(offsetof(FunctionTable, BeginGroup) == 696);
static_assert(offsetof(FunctionTable, EndGroup) == 704);
static_assert(offsetof(FunctionTable, AlignTextToFramePadding) == 712);
static_assert(offsetof(FunctionTable, GetTextLineHeight) == 720);
static_assert(offsetof(FunctionTable, GetFrameHeight) == 736);
static_assert(offsetof(FunctionTable, PushID) == 752);
static_assert(offsetof(FunctionTable, PopID) == 784);
static_assert(offsetof(FunctionTable, TextUnformatted) == 824);
static_assert(offsetof(FunctionTable, TextV) == 832);
static_assert(offsetof(FunctionTable, TextWrappedV) == 856);
static_assert(offsetof(FunctionTable, LabelTextV) == 864);
static_assert(offsetof(FunctionTable, BulletTextV) == 872);
static_assert(offsetof(FunctionTable, Button) == 888);
static_assert(offsetof(FunctionTable, InvisibleButton) == 904);
static_assert(offsetof(FunctionTable, SliderFloat) == 1152);
static_assert(offsetof(FunctionTable, SliderInt) == 1192);
static_assert(offsetof(FunctionTable, InputTextWithHint) == 1280);
static_assert(offsetof(FunctionTable, TreeNodeEx) == 1448);
static_assert(offsetof(FunctionTable, TreePop) == 1488);
static_assert(offsetof(FunctionTable, SetItemTooltipV) == 1776);
static_assert(offsetof(FunctionTable, BeginDisabled) == 2232);
static_assert(offsetof(FunctionTable, EndDisabled) == 2240);
static_assert(offsetof(FunctionTable, IsItemHovered) == 2296);
static_assert(offsetof(FunctionTable, IsItemActive) == 2304);
static_assert(offsetof(FunctionTable, IsItemFocused) == 2312);
static_assert(offsetof(FunctionTable, GetItemRectMin) == 2408);
static_assert(offsetof(FunctionTable, GetItemRectMax) == 2416);
static_assert(offsetof(FunctionTable, CalcTextSize) == 2512);
static_assert(offsetof(FunctionTable, ColorConvertRGBtoHSV) == 2536);
static_assert(offsetof(FunctionTable, ColorConvertHSVtoRGB) == 2544);
static_assert(offsetof(FunctionTable, IsKeyPressed) == 2560);
static_assert(offsetof(FunctionTable, GetMousePos) == 2704);
static_assert(offsetof(FunctionTable, ImDrawList_AddRect) == 3048);
static_assert(offsetof(FunctionTable, ImDrawList_AddRectFilled) == 3056);
static_assert(offsetof(FunctionTable, ImDrawList_AddText2) == 3160);

// The plain forms of the entries that return ImVec2.
inline ImVec2 GetCursorPos(const FunctionTable& ui) {
  ImVec2 result;
  return *ui.GetCursorPos(&result);
}
inline ImVec2 GetCursorScreenPos(const FunctionTable& ui) {
  ImVec2 result;
  return *ui.GetCursorScreenPos(&result);
}
inline ImVec2 GetItemRectMin(const FunctionTable& ui) {
  ImVec2 result;
  return *ui.GetItemRectMin(&result);
}
inline ImVec2 GetItemRectMax(const FunctionTable& ui) {
  ImVec2 result;
  return *ui.GetItemRectMax(&result);
}
inline ImVec2 GetMousePos(const FunctionTable& ui) {
  ImVec2 result;
  return *ui.GetMousePos(&result);
}
inline ImVec2 CalcTextSize(const FunctionTable& ui, const char* text, const char* text_end,
                           bool hide_text_after_double_hash, float wrap_width) {
  ImVec2 result;
  return *ui.CalcTextSize(&result, text, text_end, hide_text_after_double_hash, wrap_width);
}

#if defined(__GNUC__) || defined(__clang__)
#define LUXARA_IMGUI_PRINTF(format_index) \
  __attribute__((format(printf, format_index, format_index + 1)))
#else
#define LUXARA_IMGUI_PRINTF(format_index)
#endif

// The printf-style text functions, each through its va_list entry.
LUXARA_IMGUI_PRINTF(2) inline void Text(const FunctionTable& ui, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ui.TextV(format, args);
  va_end(args);
}
LUXARA_IMGUI_PRINTF(2) inline void TextWrapped(const FunctionTable& ui, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ui.TextWrappedV(format, args);
  va_end(args);
}
LUXARA_IMGUI_PRINTF(2) inline void BulletText(const FunctionTable& ui, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ui.BulletTextV(format, args);
  va_end(args);
}
LUXARA_IMGUI_PRINTF(3)
inline void LabelText(const FunctionTable& ui, const char* label, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ui.LabelTextV(label, format, args);
  va_end(args);
}
LUXARA_IMGUI_PRINTF(2)
inline void SetItemTooltip(const FunctionTable& ui, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ui.SetItemTooltipV(format, args);
  va_end(args);
}

#undef LUXARA_IMGUI_PRINTF

}  // namespace luxara::imgui
