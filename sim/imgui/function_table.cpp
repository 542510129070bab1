/*
 * Offers an add-on built for ImGui 19250 a function table that is carried out by ImGui 1.86. Each
 * wrapper converts its arguments, translates flag, colour and key numbers where they differ, calls
 * 1.86 and converts the result back; widgets and text also append a record to the frame log.
 * BeginCallback and EndCallback must surround each overlay callback. Between them g_state follows
 * what the callback has pushed, so that a surplus pop is reported and skipped and whatever is left
 * open is closed at the end. This state is global and has no lock, so only one callback can run at
 * a time.
 */
#include "sim/imgui/function_table.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/imgui/numbers.h"

namespace luxara::sim::imgui {
namespace {

namespace host = luxara::imgui;

// The stacks one callback builds up, so that misuse is caught and undone instead of tripping
// 1.86's assertions inside the host.
struct CallbackState {
  // Borrowed from the caller of BeginCallback, and null outside a callback.
  FrameLog* log = nullptr;
  std::vector<bool> pushed_colors;  // per PushStyleColor2: whether 1.86 got a push
  std::vector<bool> vars;           // per PushStyleVar: whether 1.86 got a push
  std::vector<float> font_sizes;    // per PushFont: the base size to restore on pop
  // 1.86 keeps only hashes on its ID stack, so the text is kept here for ItemPath.
  std::vector<std::string> ids;
  int disabled = 0;
  // Counts only the nodes that came back open, since those are the ones to pop.
  int trees = 0;
  int groups = 0;
  host::ImGuiStyle style;  // the 19250 view of the current style, refreshed on each GetStyle
  host::ImVec4 colors[host::ImGuiCol_COUNT];  // 19250's colours, refreshed on each read
};

CallbackState g_state;
FrameLog g_orphan_log;  // calls outside a callback still need somewhere to report

FrameLog& Log() {
  return g_state.log ? *g_state.log : g_orphan_log;
}

void Error(std::string message) {
  Log().errors.push_back(std::move(message));
}

// Formats in two passes, first for the length and then for the text. vsnprintf uses up its
// argument list, so the first pass works on a copy. An empty result and a formatting error both
// give an empty string.
std::string Format(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0)
    return {};
  std::string text(static_cast<size_t>(length), '\0');
  // The extra 1 is for the terminator, which lands on the string's own. "%d%%" with 50 measures 3,
  // so the limit is 4 and the text is "50%".
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

::ImVec2 Native(const host::ImVec2& v) {
  return {v.x, v.y};
}
::ImVec4 Native(const host::ImVec4& v) {
  return {v.x, v.y, v.z, v.w};
}
host::ImVec2 Host(const ::ImVec2& v) {
  return {v.x, v.y};
}
host::ImVec4 Host(const ::ImVec4& v) {
  return {v.x, v.y, v.z, v.w};
}
::ImDrawList* Native(host::ImDrawList* list) {
  // The add-on holds these pointers as opaque handles. They came from 1.86 through
  // GetWindowDrawList, so the cast only gives them their real type back.
  return reinterpret_cast<::ImDrawList*>(list);
}
::ImFont* Native(host::ImFont* font) {
  return reinterpret_cast<::ImFont*>(font);
}

// Bits without a translation are reported, and the call goes ahead with the remaining ones.
int Flags(const TranslatedFlags& translated, const char* family) {
  if (translated.unknown != 0) {
    Error(std::string(family) +
          " flags without a counterpart: " + std::to_string(translated.unknown));
  }
  return translated.flags;
}

// Inside the IDs "Page" and "Row", the label "Reset" gives "Page/Row/Reset". A null label leaves
// the path ending in a slash.
std::string ItemPath(const char* label) {
  std::string path;
  for (const std::string& id : g_state.ids)
    path += id + "/";
  return path + (label ? label : "");
}

// Logs the item ImGui just submitted.
ItemRecord& Record(ItemKind kind, const char* label) {
  // Must run directly after the widget call, because the rectangle is that of the last item
  // submitted; another item in between would be logged in its place.
  ItemRecord item;
  item.kind = kind;
  item.label = label ? label : "";
  item.path = ItemPath(label);
  const ::ImVec2 min = ImGui::GetItemRectMin();
  const ::ImVec2 max = ImGui::GetItemRectMax();
  item.rect = {min.x, min.y, max.x, max.y};
  // The frame starts as the whole item; widgets with a label beside them shrink it with
  // NarrowFrame.
  item.frame = item.rect;
  // BeginDisabled changes the context's current flags, so this tells whether the item lies in a
  // disabled block.
  item.disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
  Log().items.push_back(std::move(item));
  // The reference points into the vector and is valid only until the next record is added, so
  // callers fill in the rest at once.
  return Log().items.back();
}

// Sets the base size first, because CalcFontSize multiplies it by the window's scale. The shared
// draw data needs the result too: draw lists fall back on it for text drawn with a font size of 0.
void ApplyFontBaseSize(float base_size) {
  ImGuiContext& g = *GImGui;
  g.FontBaseSize = ImMax(1.0f, base_size);
  g.FontSize = g.CurrentWindow ? g.CurrentWindow->CalcFontSize() : 0.0f;
  g.DrawListSharedData.FontSize = g.FontSize;
}

// Narrows the logged frame to `width`, the frame a labelled widget draws left of its label.
void NarrowFrame(ItemRecord& item, float width) {
  // An item from x 10 to 310 with a width of 200 gets a frame ending at 210. The minimum keeps the
  // frame from growing past an item narrower than that.
  item.frame.max_x = std::min(item.frame.max_x, item.frame.min_x + width);
}

// Style, fonts and colours.

host::ImGuiStyle& GetStyle() {
  // Copies only the fields below, so other fields of the mirror do not follow 1.86's style.
  // Anything the add-on writes into the mirror does not reach 1.86.
  const ImGuiStyle& style = ImGui::GetStyle();
  host::ImGuiStyle& mirror = g_state.style;
  // Taken from the default font, so PushFont does not change it: with a 13-pixel default font it
  // stays 13 while text is drawn at 20.
  mirror.FontSizeBase = ImGui::GetDefaultFont()->FontSize;
  mirror.FramePadding = Host(style.FramePadding);
  mirror.ItemInnerSpacing = Host(style.ItemInnerSpacing);
  mirror.FrameRounding = style.FrameRounding;
  mirror.FrameBorderSize = style.FrameBorderSize;
  mirror.ItemSpacing = Host(style.ItemSpacing);
  return mirror;
}

float GetFontSize() {
  return ImGui::GetFontSize();
}
host::ImFont* GetFont() {
  return reinterpret_cast<host::ImFont*>(ImGui::GetFont());
}

// 1.86 has no sized PushFont: push the font, then set the context's font size the way 1.86's own
// SetCurrentFont does, so text and frame heights follow. A size of 0 keeps the current size.
void PushFont(host::ImFont* font, float font_size_base) {
  ImGuiContext& g = *GImGui;
  // Read before the push, because 1.86 resets the base size to the font's own size there. At size
  // 20, pushing a 13-pixel font with size 0 would otherwise drop to 13.
  const float previous = g.FontBaseSize;
  // 1.86 would take null as the default font; here null keeps the current one.
  ImGui::PushFont(font ? Native(font) : g.Font);
  g_state.font_sizes.push_back(previous);
  ApplyFontBaseSize(font_size_base > 0.0f ? font_size_base : previous);
}

void PopFont() {
  if (g_state.font_sizes.empty()) {
    Error("PopFont without PushFont");
    return;
  }
  ImGui::PopFont();
  // 1.86's PopFont also resets the size to the restored font's own, so the saved size has to be
  // applied after it. With sizes 13, 20 and 26 nested, one pop returns to 20, not 13.
  ApplyFontBaseSize(g_state.font_sizes.back());
  g_state.font_sizes.pop_back();
}

void PushStyleColor2(host::ImGuiCol index, const host::ImVec4& colour) {
  const auto native = NativeColor(index);
  if (native) {
    ImGui::PushStyleColor(*native, Native(colour));
  } else {
    Error("PushStyleColor of unknown colour " + std::to_string(index));
  }
  // An unknown colour gets an entry as well, marked as not pushed, so that later pops still match.
  // After one known and one unknown colour, PopStyleColor(2) pops 1.86's stack once.
  g_state.pushed_colors.push_back(native.has_value());
}

// Goes one entry at a time, since only some entries have a push in 1.86 behind them. A count above
// the depth pops what is there, reports one error and stops; a count of 0 or less does nothing.
void PopStyleColor(int count) {
  for (; count > 0; --count) {
    if (g_state.pushed_colors.empty()) {
      Error("PopStyleColor without PushStyleColor");
      return;
    }
    if (g_state.pushed_colors.back())
      ImGui::PopStyleColor(1);
    g_state.pushed_colors.pop_back();
  }
}

// 1.86 asserts when a float is pushed to a variable of another type, so an index without a float
// translation is reported and not passed on. The entry added either way keeps PopStyleVar in step.
void PushStyleVar(host::ImGuiStyleVar index, float value) {
  const auto native = NativeFloatStyleVar(index);
  if (native) {
    ImGui::PushStyleVar(*native, value);
  } else {
    Error("PushStyleVar of unknown float variable " + std::to_string(index));
  }
  g_state.vars.push_back(native.has_value());
}

void PopStyleVar(int count) {
  for (; count > 0; --count) {
    if (g_state.vars.empty()) {
      Error("PopStyleVar without PushStyleVar");
      return;
    }
    if (g_state.vars.back())
      ImGui::PopStyleVar(1);
    g_state.vars.pop_back();
  }
}

const host::ImVec4& GetStyleColorVec4(host::ImGuiCol index) {
  // The function returns a reference, so the answer for an unknown colour needs storage that
  // outlives the call.
  static const host::ImVec4 kMissing{};
  const auto native = NativeColor(index);
  if (!native) {
    Error("GetStyleColorVec4 of unknown colour " + std::to_string(index));
    return kMissing;
  }
  // Every index NativeColor knows is one of 19250's colours.
  g_state.colors[index] = Host(ImGui::GetStyleColorVec4(*native));
  // The reference points into g_state, so a later read of the same index overwrites what the
  // add-on sees through it.
  return g_state.colors[index];
}

host::ImU32 GetColorU32(host::ImGuiCol index, float alpha_multiplier) {
  const auto native = NativeColor(index);
  if (!native) {
    Error("GetColorU32 of unknown colour " + std::to_string(index));
    // Zero has no opacity, so drawing with an unknown colour shows nothing.
    return 0;
  }
  return ImGui::GetColorU32(*native, alpha_multiplier);
}

void ColorConvertRGBtoHSV(float r, float g, float b, float& h, float& s, float& v) {
  ImGui::ColorConvertRGBtoHSV(r, g, b, h, s, v);
}

void ColorConvertHSVtoRGB(float h, float s, float v, float& r, float& g, float& b) {
  ImGui::ColorConvertHSVtoRGB(h, s, v, r, g, b);
}

// Layout and cursor.

// The entries returning ImVec2 take MSVC's result pointer and return it.
host::ImVec2* GetCursorPos(host::ImVec2* result) {
  *result = Host(ImGui::GetCursorPos());
  return result;
}
void SetCursorPos(const host::ImVec2& position) {
  ImGui::SetCursorPos(Native(position));
}
host::ImVec2* GetCursorScreenPos(host::ImVec2* result) {
  *result = Host(ImGui::GetCursorScreenPos());
  return result;
}
void SameLine(float offset_from_start_x, float spacing) {
  ImGui::SameLine(offset_from_start_x, spacing);
}
void Indent(float width) {
  ImGui::Indent(width);
}
void Unindent(float width) {
  ImGui::Unindent(width);
}

void BeginGroup() {
  ImGui::BeginGroup();
  ++g_state.groups;
}

void EndGroup() {
  // The count starts at 0 in each callback, so a callback cannot close a group that was opened
  // around it.
  if (g_state.groups == 0) {
    Error("EndGroup without BeginGroup");
    return;
  }
  --g_state.groups;
  ImGui::EndGroup();
}

void AlignTextToFramePadding() {
  ImGui::AlignTextToFramePadding();
}
void Dummy(const host::ImVec2& size) {
  ImGui::Dummy(Native(size));
}
float CalcItemWidth() {
  return ImGui::CalcItemWidth();
}
float GetFrameHeight() {
  return ImGui::GetFrameHeight();
}
float GetTextLineHeight() {
  return ImGui::GetTextLineHeight();
}

host::ImVec2* CalcTextSize(host::ImVec2* result, const char* text, const char* text_end,
                           bool hide_text_after_double_hash, float wrap_width) {
  *result = Host(ImGui::CalcTextSize(text, text_end, hide_text_after_double_hash, wrap_width));
  return result;
}

// Identity, trees and disabled blocks.

void PushID(const char* id) {
  ImGui::PushID(id);
  g_state.ids.emplace_back(id ? id : "");
}

void PopID() {
  if (g_state.ids.empty()) {
    Error("PopID without PushID");
    return;
  }
  ImGui::PopID();
  g_state.ids.pop_back();
}

bool TreeNodeEx(const char* label, host::ImGuiTreeNodeFlags flags) {
  const bool open = ImGui::TreeNodeEx(label, Flags(NativeTreeNodeFlags(flags), "TreeNodeEx"));
  // Logged open or closed, so that scripted input can also find a closed node and click it.
  Record(ItemKind::kTreeNode, label).changed = open;
  // A closed node pushes nothing in 1.86, and a TreePop for it would be one too many.
  if (open)
    ++g_state.trees;
  return open;
}

void TreePop() {
  if (g_state.trees == 0) {
    Error("TreePop without an open TreeNodeEx");
    return;
  }
  --g_state.trees;
  ImGui::TreePop();
}

void BeginDisabled(bool disabled) {
  ImGui::BeginDisabled(disabled);
  // Counted even when the argument is false, because 1.86 expects an EndDisabled for that call
  // too.
  ++g_state.disabled;
}

void EndDisabled() {
  if (g_state.disabled == 0) {
    Error("EndDisabled without BeginDisabled");
    return;
  }
  --g_state.disabled;
  ImGui::EndDisabled();
}

// Widgets.

bool SliderFloat(const char* label, float* value, float min, float max, const char* format,
                 host::ImGuiSliderFlags flags) {
  // Read before the slider is submitted, because a width set for the next item is used up by that
  // item.
  const float width = ImGui::CalcItemWidth();
  const bool changed =
      ImGui::SliderFloat(label, value, min, max, format, Flags(NativeSliderFlags(flags), "Slider"));
  ItemRecord& item = Record(ItemKind::kSliderFloat, label);
  NarrowFrame(item, width);
  // Read after the call, so it includes a change made in this frame.
  item.value = *value;
  item.min = min;
  item.max = max;
  // This is the format string itself, not the formatted number: a slider with "%.2f" is logged as
  // "%.2f".
  item.text = format ? format : "";
  item.changed = changed;
  return changed;
}

bool SliderInt(const char* label, int* value, int min, int max, const char* format,
               host::ImGuiSliderFlags flags) {
  const float width = ImGui::CalcItemWidth();
  const bool changed =
      ImGui::SliderInt(label, value, min, max, format, Flags(NativeSliderFlags(flags), "Slider"));
  ItemRecord& item = Record(ItemKind::kSliderInt, label);
  NarrowFrame(item, width);
  // The record stores floats, which hold whole numbers exactly up to 16777216.
  item.value = static_cast<float>(*value);
  item.min = static_cast<float>(min);
  item.max = static_cast<float>(max);
  item.text = format ? format : "";
  item.changed = changed;
  return changed;
}

bool Button(const char* label, const host::ImVec2& size) {
  const bool clicked = ImGui::Button(label, Native(size));
  // Logged whether clicked or not, since a script needs the rectangle before it can click.
  Record(ItemKind::kButton, label).changed = clicked;
  return clicked;
}

bool InvisibleButton(const char* id, const host::ImVec2& size, host::ImGuiButtonFlags flags) {
  const bool clicked =
      ImGui::InvisibleButton(id, Native(size), Flags(NativeButtonFlags(flags), "Button"));
  Record(ItemKind::kInvisibleButton, id).changed = clicked;
  return clicked;
}

// Carries the add-on's resize callback through 1.86's callback, whose data layout differs.
struct ResizeBridge {
  host::ImGuiInputTextCallback callback;
  void* user_data;
};

// Runs when 1.86 calls back: fills a structure in the add-on's layout, calls the add-on with its
// own user data, and copies the buffer fields back. Only the fields named here are carried across.
int BridgeInputTextCallback(::ImGuiInputTextCallbackData* native) {
  const auto* bridge = static_cast<const ResizeBridge*>(native->UserData);
  host::ImGuiInputTextCallbackData data;
  // Flags go in the opposite direction here, from 1.86 to the add-on, which compares them with its
  // own constants.
  data.EventFlag = HostInputTextFlags(native->EventFlag);
  data.Flags = HostInputTextFlags(native->Flags);
  data.UserData = bridge->user_data;
  data.Buf = native->Buf;
  data.BufTextLen = native->BufTextLen;
  data.BufSize = native->BufSize;
  data.BufDirty = native->BufDirty;
  const int result = bridge->callback(&data);
  // A resize callback may move the text to a larger buffer, and 1.86 goes on with the pointer left
  // here. When 16 characters are to go into a 16-byte buffer, the callback is asked for 17 bytes;
  // without this copy 1.86 would still write to the old buffer.
  native->Buf = data.Buf;
  native->BufTextLen = data.BufTextLen;
  native->BufSize = data.BufSize;
  native->BufDirty = data.BufDirty;
  return result;
}

bool InputTextWithHint(const char* label, const char* hint, char* buffer, size_t buffer_size,
                       host::ImGuiInputTextFlags flags, host::ImGuiInputTextCallback callback,
                       void* user_data) {
  int native_flags = Flags(NativeInputTextFlags(flags), "InputText");
  // 1.86 asserts that the resize flag comes with a callback. With the flag removed the field still
  // works, limited to the buffer size given.
  if ((native_flags & ImGuiInputTextFlags_CallbackResize) && callback == nullptr) {
    Error("InputTextWithHint with CallbackResize but no callback");
    native_flags &= ~ImGuiInputTextFlags_CallbackResize;
  }
  ResizeBridge bridge{callback, user_data};
  const float width = ImGui::CalcItemWidth();
  const bool changed =
      ImGui::InputTextWithHint(label, hint, buffer, buffer_size, native_flags,
                               callback ? BridgeInputTextCallback : nullptr, &bridge);
  ItemRecord& item = Record(ItemKind::kInputText, label);
  NarrowFrame(item, width);
  item.text = buffer ? buffer : "";
  item.changed = changed;
  return changed;
}

// Text rows other than LabelText have an empty label, so inside the ID "Row" their path is just
// "Row/".
void RecordText(const char* label, std::string text) {
  Record(ItemKind::kText, label).text = std::move(text);
}

void LabelTextV(const char* label, const char* format, va_list args) {
  // Formatted once up front, because the text is needed twice and the argument list can be read
  // only once.
  std::string text = Format(format, args);
  // Passed through "%s" so that percent signs in the finished text, as in "50%", are not taken as
  // format codes again.
  ImGui::LabelText(label, "%s", text.c_str());
  RecordText(label, std::move(text));
}

void BulletTextV(const char* format, va_list args) {
  std::string text = Format(format, args);
  ImGui::BulletText("%s", text.c_str());
  RecordText("", std::move(text));
}

void TextWrappedV(const char* format, va_list args) {
  std::string text = Format(format, args);
  ImGui::TextWrapped("%s", text.c_str());
  RecordText("", std::move(text));
}

void TextV(const char* format, va_list args) {
  std::string text = Format(format, args);
  // Takes the text as it is, so no "%s" is needed here.
  ImGui::TextUnformatted(text.c_str());
  RecordText("", std::move(text));
}

void TextUnformatted(const char* text, const char* text_end) {
  ImGui::TextUnformatted(text, text_end);
  // With an end pointer the text need not be terminated, and only the part before the end is
  // logged.
  RecordText("", text_end ? std::string(text, text_end) : std::string(text ? text : ""));
}

// 1.86 has no SetItemTooltip: the tooltip of the hovered item, disabled items included.
void SetItemTooltipV(const char* format, va_list args) {
  std::string text = Format(format, args);
  // Stored whether or not the mouse is over the item, so the log shows the tooltip without moving
  // the pointer there.
  if (!Log().items.empty())
    Log().items.back().tooltip = text;
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", text.c_str());
  }
}

// The last item and input.

host::ImVec2* GetItemRectMin(host::ImVec2* result) {
  *result = Host(ImGui::GetItemRectMin());
  return result;
}
host::ImVec2* GetItemRectMax(host::ImVec2* result) {
  *result = Host(ImGui::GetItemRectMax());
  return result;
}
bool IsItemHovered(host::ImGuiHoveredFlags flags) {
  return ImGui::IsItemHovered(Flags(NativeHoveredFlags(flags), "Hovered"));
}
bool IsItemActive() {
  return ImGui::IsItemActive();
}
bool IsItemFocused() {
  return ImGui::IsItemFocused();
}
host::ImVec2* GetMousePos(host::ImVec2* result) {
  *result = Host(ImGui::GetMousePos());
  return result;
}

bool IsKeyPressed(host::ImGuiKey key, bool repeat) {
  // 1.86 takes an index into its key array where 19250 has named keys. A key without an index
  // counts as not pressed.
  const auto index = NativeKeyIndex(key);
  if (!index) {
    Error("IsKeyPressed of unknown key " + std::to_string(key));
    return false;
  }
  return ImGui::IsKeyPressed(*index, repeat);
}

// Drawing.

host::ImDrawList* GetWindowDrawList() {
  return reinterpret_cast<host::ImDrawList*>(ImGui::GetWindowDrawList());
}

void ImDrawList_AddRectFilled(host::ImDrawList* list, const host::ImVec2& min,
                              const host::ImVec2& max, host::ImU32 colour, float rounding,
                              host::ImDrawFlags flags) {
  // Shapes and text drawn straight into the list are not items, so they leave no record in the
  // frame log; only untranslated flags are reported.
  Native(list)->AddRectFilled(Native(min), Native(max), colour, rounding,
                              Flags(NativeDrawFlags(flags), "Draw"));
}

void ImDrawList_AddRect(host::ImDrawList* list, const host::ImVec2& min, const host::ImVec2& max,
                        host::ImU32 colour, float rounding, host::ImDrawFlags flags,
                        float thickness) {
  Native(list)->AddRect(Native(min), Native(max), colour, rounding,
                        Flags(NativeDrawFlags(flags), "Draw"), thickness);
}

void ImDrawList_AddText2(host::ImDrawList* list, host::ImFont* font, float font_size,
                         const host::ImVec2& position, host::ImU32 colour, const char* text,
                         const char* text_end, float wrap_width, const host::ImVec4* clip_rect) {
  ::ImVec4 native_clip;
  // The converted rectangle only has to last for this call. Without one, null is passed on, which
  // means no extra clipping.
  if (clip_rect)
    native_clip = Native(*clip_rect);
  Native(list)->AddText(Native(font), font_size, Native(position), colour, text, text_end,
                        wrap_width, clip_rect ? &native_clip : nullptr);
}

// Only the entries the add-on calls are filled; the others stay null.
constexpr host::FunctionTable MakeTable() {
  // Starts with null in each entry, so a function the add-on newly calls must be assigned here
  // first. The assignments also check each wrapper's signature against the table's type at build
  // time.
  host::FunctionTable table{};
  table.GetStyle = GetStyle;
  table.GetFontSize = GetFontSize;
  table.GetFont = GetFont;
  table.PushFont = PushFont;
  table.PopFont = PopFont;
  table.PushStyleColor2 = PushStyleColor2;
  table.PopStyleColor = PopStyleColor;
  table.PushStyleVar = PushStyleVar;
  table.PopStyleVar = PopStyleVar;
  table.GetStyleColorVec4 = GetStyleColorVec4;
  table.GetColorU32 = GetColorU32;
  table.ColorConvertRGBtoHSV = ColorConvertRGBtoHSV;
  table.ColorConvertHSVtoRGB = ColorConvertHSVtoRGB;
  table.GetCursorPos = GetCursorPos;
  table.SetCursorPos = SetCursorPos;
  table.GetCursorScreenPos = GetCursorScreenPos;
  table.SameLine = SameLine;
  table.Indent = Indent;
  table.Unindent = Unindent;
  table.BeginGroup = BeginGroup;
  table.EndGroup = EndGroup;
  table.AlignTextToFramePadding = AlignTextToFramePadding;
  table.Dummy = Dummy;
  table.CalcItemWidth = CalcItemWidth;
  table.GetFrameHeight = GetFrameHeight;
  table.GetTextLineHeight = GetTextLineHeight;
  table.CalcTextSize = CalcTextSize;
  table.PushID = PushID;
  table.PopID = PopID;
  table.TreeNodeEx = TreeNodeEx;
  table.TreePop = TreePop;
  table.BeginDisabled = BeginDisabled;
  table.EndDisabled = EndDisabled;
  table.SliderFloat = SliderFloat;
  table.SliderInt = SliderInt;
  table.Button = Button;
  table.InvisibleButton = InvisibleButton;
  table.InputTextWithHint = InputTextWithHint;
  table.LabelTextV = LabelTextV;
  table.BulletTextV = BulletTextV;
  table.TextWrappedV = TextWrappedV;
  table.TextV = TextV;
  table.TextUnformatted = TextUnformatted;
  table.SetItemTooltipV = SetItemTooltipV;
  table.GetItemRectMin = GetItemRectMin;
  table.GetItemRectMax = GetItemRectMax;
  table.IsItemHovered = IsItemHovered;
  table.IsItemActive = IsItemActive;
  table.IsItemFocused = IsItemFocused;
  table.GetMousePos = GetMousePos;
  table.IsKeyPressed = IsKeyPressed;
  table.GetWindowDrawList = GetWindowDrawList;
  table.ImDrawList_AddRectFilled = ImDrawList_AddRectFilled;
  table.ImDrawList_AddRect = ImDrawList_AddRect;
  table.ImDrawList_AddText2 = ImDrawList_AddText2;
  return table;
}

// Built at compile time, so its address can be handed out before static initialisation has run.
constexpr host::FunctionTable kTable = MakeTable();

// Reports the number left open in one error, then pops that many times and leaves the depth at 0.
// The pop must not lower the same counter: with two groups open, calling this file's EndGroup
// would take the counter from 2 to 1, the loop would take it to 0, and one group would stay open.
template <typename Pop>
void Unwind(int& depth, const char* what, Pop pop) {
  if (depth > 0)
    Error(std::string(what) + " left open by the callback: " + std::to_string(depth));
  for (; depth > 0; --depth)
    pop();
}

}  // namespace

const host::FunctionTable& HostFunctionTable() {
  return kTable;
}

// The log must outlive the matching EndCallback. Only the bookkeeping is cleared here, nothing in
// 1.86, so anything left open before this call is no longer known.
void BeginCallback(FrameLog& log) {
  g_state.log = &log;
  g_state.pushed_colors.clear();
  g_state.vars.clear();
  g_state.font_sizes.clear();
  g_state.ids.clear();
  g_state.disabled = g_state.trees = g_state.groups = 0;
}

void EndCallback() {
  // These are copies of the sizes, because the pops below shrink the vectors themselves while
  // Unwind counts down.
  int colors = static_cast<int>(g_state.pushed_colors.size());
  int vars = static_cast<int>(g_state.vars.size());
  int fonts = static_cast<int>(g_state.font_sizes.size());
  int ids = static_cast<int>(g_state.ids.size());
  // Closes by kind, not in the order the callback opened things. Open trees and pushed IDs share
  // 1.86's ID stack, but each pop takes one entry from it, so the total comes out right.
  Unwind(g_state.groups, "BeginGroup", [] { ImGui::EndGroup(); });
  Unwind(g_state.trees, "TreeNodeEx", [] { ImGui::TreePop(); });
  Unwind(g_state.disabled, "BeginDisabled", [] { ImGui::EndDisabled(); });
  // These four go through the wrappers, which know more than a count: which colours and variables
  // really reached 1.86, and which font size to restore.
  Unwind(ids, "PushID", [] { PopID(); });
  Unwind(fonts, "PushFont", [] { PopFont(); });
  Unwind(vars, "PushStyleVar", [] { PopStyleVar(1); });
  Unwind(colors, "PushStyleColor", [] { PopStyleColor(1); });
  // Cleared last, so that the errors from the unwinding still go into this callback's log.
  g_state.log = nullptr;
}

}  // namespace luxara::sim::imgui
