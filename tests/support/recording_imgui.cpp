/*
 * Stands in for the host's ImGui: a table of static functions, many of which log their call as
 * text, that answer with scripted or fixed results. A call through the table reaches the one live
 * recorder by way of the file-wide pointer current, which the constructor sets and the destructor
 * clears. Push and pop entries keep stacks, so getters see pushed values and an unmatched pop
 * fails the test. Sliders, buttons and text inputs record the call first, then ask TakeScript for
 * an interaction the test queued. UnbalancedStacks reports pushes left open.
 */
#include "tests/support/recording_imgui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace luxara::testing {

using imgui::ImVec2;
using imgui::ImVec4;

namespace {

// Set while a recorder is alive and null otherwise. The table's entries are plain functions with
// no argument for a recorder, so they find it here.
RecordingImGui* current = nullptr;

// Distinct addresses that stand for the host's font and draw list.
char fake_font_storage;
char fake_draw_list_storage;
imgui::ImFont* FakeFont() {
  return reinterpret_cast<imgui::ImFont*>(&fake_font_storage);
}
imgui::ImDrawList* FakeDrawList() {
  return reinterpret_cast<imgui::ImDrawList*>(&fake_draw_list_storage);
}

// Formats in two passes: the first measures, the second writes. Measuring runs on a copy because
// vsnprintf uses up the va_list it is given, and args is needed again. A format error, reported as
// a negative length, gives an empty string.
std::string Format(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 0) {
    return {};
  }
  std::string text(static_cast<size_t>(length), '\0');
  // The size passed counts the terminator: "203 nits" has length 8, so 9 is passed and the closing
  // zero lands on the string's own terminator.
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string Bool(bool value) {
  return value ? "true" : "false";
}
std::string Int(long long value) {
  return std::to_string(value);
}
std::string Vec(ImVec2 v) {
  return "(" + FloatText(v.x) + "," + FloatText(v.y) + ")";
}
std::string Vec4(const ImVec4& v) {
  return "(" + FloatText(v.x) + "," + FloatText(v.y) + "," + FloatText(v.z) + "," + FloatText(v.w) +
         ")";
}
std::string Text(const char* text, const char* end) {
  if (text == nullptr) {
    return {};
  }
  return end == nullptr ? std::string(text) : std::string(text, end);
}

// Guards the indexing of colours_. ADD_FAILURE marks the test as failed but does not stop it, so
// callers must skip the access or use a fallback when this returns false.
bool ValidColour(imgui::ImGuiCol index) {
  if (index < 0 || index >= imgui::ImGuiCol_COUNT) {
    ADD_FAILURE() << "colour index out of range: " << index;
    return false;
  }
  return true;
}

// Packs with red in the lowest byte and alpha in the highest. The colour (1, 0.5, 0, 1) with a
// multiplier of 0.5 gives the channels 255, 128, 0 and 128, since lround takes 127.5 up, and so
// 0x800080FF. Clamping comes after the multiplier, so alpha cannot exceed its byte.
imgui::ImU32 Pack(const ImVec4& colour, float alpha_multiplier) {
  const auto channel = [](float v) {
    return static_cast<imgui::ImU32>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  return channel(colour.x) | channel(colour.y) << 8 | channel(colour.z) << 16 |
         channel(colour.w * alpha_multiplier) << 24;
}

}  // namespace

std::string FloatText(float value) {
  std::array<char, 64> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), result.ptr);
}

std::string ImGuiCall::ToString() const {
  std::string text = name + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    text += (i == 0 ? "" : ", ") + args[i];
  }
  return text + ")";
}

// An index past the end yields a marker text, so a comparison fails with a readable message
// instead of reading out of bounds. The marker is static because a reference to it is returned.
const std::string& ImGuiCall::Arg(size_t index) const {
  static const std::string missing = "<missing>";
  return index < args.size() ? args[index] : missing;
}

// The table's entries: each forwards to the recorder that is current.
struct RecordingImGuiAccess {
  static RecordingImGui& R() { return *current; }

  static imgui::ImGuiStyle& GetStyle() { return R().style_; }
  static float GetFontSize() {
    return R().font_stack_.empty() ? R().style_.FontSizeBase : R().font_stack_.back();
  }
  static imgui::ImFont* GetFont() { return FakeFont(); }
  static void PushFont(imgui::ImFont* font, float size) {
    R().Record("PushFont", {Bool(font == FakeFont()), FloatText(size)});
    // A size of 0 or less keeps the current size, which is read before the push. An element is
    // pushed in that case too, so that the matching PopFont has one to remove.
    R().font_stack_.push_back(size > 0.0f ? size : GetFontSize());
  }
  static void PopFont() {
    R().Record("PopFont", {});
    if (R().font_stack_.empty()) {
      ADD_FAILURE() << "PopFont without PushFont";
      return;
    }
    R().font_stack_.pop_back();
  }
  // pushed_colours_ is a history that PopStyleColor leaves alone, while colour_stack_ holds the
  // value a push replaced. A bad index reaches the history but not the stack.
  static void PushStyleColor2(imgui::ImGuiCol index, const ImVec4& colour) {
    R().Record("PushStyleColor", {Int(index), Vec4(colour)});
    R().pushed_colours_.push_back({index, colour});
    if (ValidColour(index)) {
      R().colour_stack_.push_back({index, R().colours_[index]});
      R().colours_[index] = colour;
    }
  }
  static void PopStyleColor(int count) {
    R().Record("PopStyleColor", {Int(count)});
    for (int i = 0; i < count; ++i) {
      if (R().colour_stack_.empty()) {
        ADD_FAILURE() << "PopStyleColor pops more colours than were pushed";
        return;
      }
      // Undoes pushes newest first. If one index was pushed as red and then blue, the first pop
      // brings back red and the second the colour from before both.
      const auto saved = R().colour_stack_.back();
      R().colour_stack_.pop_back();
      R().colours_[saved.index] = saved.colour;
    }
  }
  static void PushStyleVar(imgui::ImGuiStyleVar index, float value) {
    R().Record("PushStyleVar", {Int(index), FloatText(value)});
    if (index != imgui::ImGuiStyleVar_FrameRounding) {
      ADD_FAILURE() << "unexpected style variable " << index;
      return;
    }
    R().rounding_stack_.push_back(R().style_.FrameRounding);
    R().style_.FrameRounding = value;
  }
  static void PopStyleVar(int count) {
    R().Record("PopStyleVar", {Int(count)});
    for (int i = 0; i < count; ++i) {
      if (R().rounding_stack_.empty()) {
        ADD_FAILURE() << "PopStyleVar pops more variables than were pushed";
        return;
      }
      R().style_.FrameRounding = R().rounding_stack_.back();
      R().rounding_stack_.pop_back();
    }
  }
  // Returns a reference to the live entry, so a later push or pop of the same index changes what
  // the caller sees through it.
  static const ImVec4& GetStyleColorVec4(imgui::ImGuiCol index) {
    static const ImVec4 none;
    return ValidColour(index) ? R().colours_[index] : none;
  }
  static imgui::ImU32 GetColorU32(imgui::ImGuiCol index, float alpha_multiplier) {
    return ValidColour(index) ? Pack(R().colours_[index], alpha_multiplier) : 0;
  }
  // Hue is a position on six sectors, scaled to 0..1. For (1, 0, 0.5) red is highest, so the
  // sector is -0.5 + 6 = 5.5 and the hue 5.5 / 6, about 0.917; without the 6 it would be negative.
  static void ColorConvertRGBtoHSV(float r, float g, float b, float& h, float& s, float& v) {
    const float high = std::max({r, g, b});
    const float low = std::min({r, g, b});
    const float range = high - low;
    v = high;
    s = high > 0.0f ? range / high : 0.0f;
    if (range <= 0.0f) {
      h = 0.0f;
      return;
    }
    float sector = 0.0f;
    if (high == r) {
      sector = std::fmod((g - b) / range + 6.0f, 6.0f);
    } else if (high == g) {
      sector = (b - r) / range + 2.0f;
    } else {
      sector = (r - g) / range + 4.0f;
    }
    h = sector / 6.0f;
  }
  // The whole part of the sector picks a row of the table and the fraction blends within it. A hue
  // of 5.5 / 6 with s = v = 1 gives row 5 and f = 0.5, so p = 0, q = 0.5 and the result is (1, 0,
  // 0.5). fmod makes hue 1 the same as hue 0.
  static void ColorConvertHSVtoRGB(float h, float s, float v, float& r, float& g, float& b) {
    const float sector = std::fmod(h, 1.0f) * 6.0f;
    const int i = static_cast<int>(sector);
    const float f = sector - static_cast<float>(i);
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    const std::array<std::array<float, 3>, 6> rgb = {
        {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}}};
    const auto& chosen = rgb[static_cast<size_t>(std::clamp(i, 0, 5))];
    r = chosen[0];
    g = chosen[1];
    b = chosen[2];
  }

  // The entries returning ImVec2 fill the caller's result and return it.
  static ImVec2* Give(ImVec2* result, ImVec2 value) {
    *result = value;
    return result;
  }
  // Window and screen positions share one cursor, as if the window sat at the screen's origin.
  // Among the entries only SetCursorPos moves it; a widget does not advance it as real ImGui
  // would.
  static ImVec2* GetCursorPos(ImVec2* result) { return Give(result, R().cursor_); }
  static void SetCursorPos(const ImVec2& position) {
    R().Record("SetCursorPos", {Vec(position)});
    R().cursor_ = position;
  }
  static ImVec2* GetCursorScreenPos(ImVec2* result) { return Give(result, R().cursor_); }
  static void SameLine(float offset, float spacing) {
    R().Record("SameLine", {FloatText(offset), FloatText(spacing)});
  }
  static void Indent(float width) { R().Record("Indent", {FloatText(width)}); }
  static void Unindent(float width) { R().Record("Unindent", {FloatText(width)}); }
  static void BeginGroup() {
    R().Record("BeginGroup", {});
    ++R().group_depth_;
  }
  static void EndGroup() {
    R().Record("EndGroup", {});
    if (--R().group_depth_ < 0) {
      ADD_FAILURE() << "EndGroup without BeginGroup";
    }
  }
  static void AlignTextToFramePadding() { R().Record("AlignTextToFramePadding", {}); }
  static void Dummy(const ImVec2& size) { R().Record("Dummy", {Vec(size)}); }
  static float CalcItemWidth() { return RecordingImGui::kItemWidth; }
  static float GetFrameHeight() { return GetFontSize() + 2.0f * R().style_.FramePadding.y; }
  static float GetTextLineHeight() { return GetFontSize(); }
  // Measures as if all characters were equally wide. With hiding on, OK, a line break and
  // Cancel##id measure as 6 characters by 2 lines, because the text is cut at the first ##. Bytes
  // are counted, the wrap width is ignored, and empty text is still one line high.
  static ImVec2* CalcTextSize(ImVec2* result, const char* text, const char* end,
                              bool hide_after_hashes, float /*wrap_width*/) {
    std::string_view view;
    if (text != nullptr) {
      view = end == nullptr ? std::string_view(text)
                            : std::string_view(text, static_cast<size_t>(end - text));
    }
    if (hide_after_hashes) {
      view = view.substr(0, view.find("##"));
    }
    size_t longest = 0;
    size_t lines = 1;
    size_t run = 0;
    for (const char c : view) {
      if (c == '\n') {
        ++lines;
        run = 0;
      } else {
        longest = std::max(longest, ++run);
      }
    }
    return Give(result, ImVec2{static_cast<float>(longest) * RecordingImGui::kCharWidth,
                               static_cast<float>(lines) * GetFontSize()});
  }

  static void PushID(const char* id) {
    // Recorded before the push, so this call carries the outer scope; PopID records before its pop
    // and so carries the scope it closes.
    R().Record("PushID", {id});
    R().id_stack_.emplace_back(id);
  }
  static void PopID() {
    R().Record("PopID", {});
    if (R().id_stack_.empty()) {
      ADD_FAILURE() << "PopID without PushID";
      return;
    }
    R().id_stack_.pop_back();
  }
  static bool TreeNodeEx(const char* label, imgui::ImGuiTreeNodeFlags flags) {
    const bool open = !R().closed_tree_nodes_.contains(label);
    R().Record("TreeNodeEx", {label, Int(flags), Bool(open)});
    // A closed node adds no depth, so the caller must call TreePop only when this returned true,
    // as in ImGui.
    R().tree_depth_ += open ? 1 : 0;
    return open;
  }
  static void TreePop() {
    R().Record("TreePop", {});
    if (--R().tree_depth_ < 0) {
      ADD_FAILURE() << "TreePop without an open tree node";
    }
  }
  static void BeginDisabled(bool disabled) {
    R().Record("BeginDisabled", {Bool(disabled)});
    R().disabled_stack_.push_back(disabled);
  }
  static void EndDisabled() {
    R().Record("EndDisabled", {});
    if (R().disabled_stack_.empty()) {
      ADD_FAILURE() << "EndDisabled without BeginDisabled";
      return;
    }
    R().disabled_stack_.pop_back();
  }

  // The log holds the value from before the interaction. A scripted number is then stored as it
  // is, without a clamp to min and max, and the result is true even if it equals the old value.
  static bool SliderFloat(const char* label, float* value, float min, float max, const char* format,
                          imgui::ImGuiSliderFlags flags) {
    R().Record("SliderFloat",
               {label, FloatText(*value), FloatText(min), FloatText(max), format, Int(flags)});
    const auto script = R().TakeScript("SliderFloat", label);
    if (!script) {
      return false;
    }
    *value = *script->number;
    return true;
  }
  static bool SliderInt(const char* label, int* value, int min, int max, const char* format,
                        imgui::ImGuiSliderFlags flags) {
    R().Record("SliderInt", {label, Int(*value), Int(min), Int(max), format, Int(flags)});
    const auto script = R().TakeScript("SliderInt", label);
    if (!script) {
      return false;
    }
    *value = static_cast<int>(*script->number);
    return true;
  }
  static bool Button(const char* label, const ImVec2& size) {
    R().Record("Button", {label, Vec(size)});
    return R().TakeScript("Button", label).has_value();
  }
  static bool InvisibleButton(const char* id, const ImVec2& size, imgui::ImGuiButtonFlags flags) {
    R().Record("InvisibleButton", {id, Vec(size), Int(flags)});
    // The item rectangle is set whether or not the button is pressed, and other widgets leave it
    // unchanged. A cursor at (10, 20) and a size of (30, 5) give the corners (10, 20) and (40,
    // 25).
    R().item_min_ = R().cursor_;
    R().item_max_ = ImVec2{R().cursor_.x + size.x, R().cursor_.y + size.y};
    return R().TakeScript("InvisibleButton", id).has_value();
  }
  static bool InputTextWithHint(const char* label, const char* hint, char* buffer, size_t size,
                                imgui::ImGuiInputTextFlags flags,
                                imgui::ImGuiInputTextCallback callback, void* user_data) {
    R().Record("InputTextWithHint",
               {label, hint, std::string(buffer, strnlen(buffer, size)),
                Int(static_cast<long long>(size)), Int(flags), Bool(callback != nullptr)});
    const auto script = R().TakeScript("InputTextWithHint", label);
    if (!script) {
      return false;
    }
    const std::string& typed = *script->text;
    const bool resizable = (flags & imgui::ImGuiInputTextFlags_CallbackResize) != 0;
    // Text that does not fit with its terminator goes through the resize callback first: 300
    // characters need a BufSize of 301.
    if (resizable && callback != nullptr && typed.size() + 1 > size) {
      imgui::ImGuiInputTextCallbackData data;
      data.EventFlag = imgui::ImGuiInputTextFlags_CallbackResize;
      data.Flags = flags;
      data.UserData = user_data;
      data.Buf = buffer;
      data.BufTextLen = static_cast<int>(typed.size());
      data.BufSize = static_cast<int>(typed.size() + 1);
      callback(&data);
      // The callback may have moved the storage, so buffer and size are taken from data again; the
      // old pointer could refer to freed memory.
      buffer = data.Buf;
      size = static_cast<size_t>(data.BufSize);
    }
    // Text that still does not fit, for instance without the resize flag, is cut to leave room for
    // the zero: 10 characters in a buffer of 8 become 7.
    const size_t length = std::min(typed.size(), size - 1);
    std::memcpy(buffer, typed.data(), length);
    buffer[length] = '\0';
    return true;
  }
  // The text entries take the va_list of the add-on's printf-style helpers; they are recorded
  // under the helpers' names, with the text formatted.
  static void LabelTextV(const char* label, const char* format, va_list args) {
    R().Record("LabelText", {label, Format(format, args)});
  }
  static void BulletTextV(const char* format, va_list args) {
    R().Record("BulletText", {Format(format, args)});
  }
  static void TextWrappedV(const char* format, va_list args) {
    R().Record("TextWrapped", {Format(format, args)});
  }
  static void TextV(const char* format, va_list args) {
    R().Record("Text", {Format(format, args)});
  }
  static void TextUnformatted(const char* text, const char* end) {
    R().Record("TextUnformatted", {Text(text, end)});
  }
  static void SetItemTooltipV(const char* format, va_list args) {
    R().Record("SetItemTooltip", {Format(format, args)});
  }

  static ImVec2* GetItemRectMin(ImVec2* result) { return Give(result, R().item_min_); }
  static ImVec2* GetItemRectMax(ImVec2* result) { return Give(result, R().item_max_); }
  static bool IsItemHovered(imgui::ImGuiHoveredFlags) { return R().item_hovered; }
  static bool IsItemActive() { return R().item_active; }
  static bool IsItemFocused() { return R().item_focused; }
  static ImVec2* GetMousePos(ImVec2* result) { return Give(result, R().mouse_pos); }
  static bool IsKeyPressed(imgui::ImGuiKey key, bool repeat) {
    R().Record("IsKeyPressed", {Int(key), Bool(repeat)});
    return R().keys_pressed.contains(key);
  }

  static imgui::ImDrawList* GetWindowDrawList() { return FakeDrawList(); }
  static void ImDrawList_AddRectFilled(imgui::ImDrawList* list, const ImVec2& min,
                                       const ImVec2& max, imgui::ImU32 colour, float rounding,
                                       imgui::ImDrawFlags flags) {
    R().Record("AddRectFilled", {Bool(list == FakeDrawList()), Vec(min), Vec(max), Int(colour),
                                 FloatText(rounding), Int(flags)});
  }
  static void ImDrawList_AddRect(imgui::ImDrawList* list, const ImVec2& min, const ImVec2& max,
                                 imgui::ImU32 colour, float rounding, imgui::ImDrawFlags flags,
                                 float thickness) {
    R().Record("AddRect", {Bool(list == FakeDrawList()), Vec(min), Vec(max), Int(colour),
                           FloatText(rounding), Int(flags), FloatText(thickness)});
  }
  static void ImDrawList_AddText2(imgui::ImDrawList* list, imgui::ImFont* font, float font_size,
                                  const ImVec2& position, imgui::ImU32 colour, const char* text,
                                  const char* end, float wrap_width, const ImVec4* /*clip*/) {
    // The text goes first, ahead of the list and font check, so that Find and IndexOf, which
    // compare the first argument, can look a label up by its text.
    R().Record("AddText",
               {Text(text, end), Bool(list == FakeDrawList() && font == FakeFont()),
                FloatText(font_size), Vec(position), Int(colour), FloatText(wrap_width)});
  }

  static imgui::FunctionTable MakeTable() {
    imgui::FunctionTable table{};
    table.GetStyle = &GetStyle;
    table.GetFontSize = &GetFontSize;
    table.GetFont = &GetFont;
    table.PushFont = &PushFont;
    table.PopFont = &PopFont;
    table.PushStyleColor2 = &PushStyleColor2;
    table.PopStyleColor = &PopStyleColor;
    table.PushStyleVar = &PushStyleVar;
    table.PopStyleVar = &PopStyleVar;
    table.GetStyleColorVec4 = &GetStyleColorVec4;
    table.GetColorU32 = &GetColorU32;
    table.ColorConvertRGBtoHSV = &ColorConvertRGBtoHSV;
    table.ColorConvertHSVtoRGB = &ColorConvertHSVtoRGB;
    table.GetCursorPos = &GetCursorPos;
    table.SetCursorPos = &SetCursorPos;
    table.GetCursorScreenPos = &GetCursorScreenPos;
    table.SameLine = &SameLine;
    table.Indent = &Indent;
    table.Unindent = &Unindent;
    table.BeginGroup = &BeginGroup;
    table.EndGroup = &EndGroup;
    table.AlignTextToFramePadding = &AlignTextToFramePadding;
    table.Dummy = &Dummy;
    table.CalcItemWidth = &CalcItemWidth;
    table.GetFrameHeight = &GetFrameHeight;
    table.GetTextLineHeight = &GetTextLineHeight;
    table.CalcTextSize = &CalcTextSize;
    table.PushID = &PushID;
    table.PopID = &PopID;
    table.TreeNodeEx = &TreeNodeEx;
    table.TreePop = &TreePop;
    table.BeginDisabled = &BeginDisabled;
    table.EndDisabled = &EndDisabled;
    table.SliderFloat = &SliderFloat;
    table.SliderInt = &SliderInt;
    table.Button = &Button;
    table.InvisibleButton = &InvisibleButton;
    table.InputTextWithHint = &InputTextWithHint;
    table.LabelTextV = &LabelTextV;
    table.BulletTextV = &BulletTextV;
    table.TextWrappedV = &TextWrappedV;
    table.TextV = &TextV;
    table.TextUnformatted = &TextUnformatted;
    table.SetItemTooltipV = &SetItemTooltipV;
    table.GetItemRectMin = &GetItemRectMin;
    table.GetItemRectMax = &GetItemRectMax;
    table.IsItemHovered = &IsItemHovered;
    table.IsItemActive = &IsItemActive;
    table.IsItemFocused = &IsItemFocused;
    table.GetMousePos = &GetMousePos;
    table.IsKeyPressed = &IsKeyPressed;
    table.GetWindowDrawList = &GetWindowDrawList;
    table.ImDrawList_AddRectFilled = &ImDrawList_AddRectFilled;
    table.ImDrawList_AddRect = &ImDrawList_AddRect;
    table.ImDrawList_AddText2 = &ImDrawList_AddText2;
    return table;
  }
};

namespace {
const imgui::FunctionTable recording_table = RecordingImGuiAccess::MakeTable();
}  // namespace

RecordingImGui::RecordingImGui() {
  // The failure does not stop the constructor: the new recorder takes over current, and destroying
  // either one then clears it for both.
  if (current != nullptr) {
    ADD_FAILURE() << "only one RecordingImGui may exist at a time";
  }
  current = this;
  style_.FontSizeBase = 16.0f;
  style_.FramePadding = ImVec2{4.0f, 3.0f};
  style_.ItemInnerSpacing = ImVec2{4.0f, 4.0f};
  style_.FrameRounding = 2.0f;
  style_.FrameBorderSize = 0.0f;
  // Distinct, saturated colours so hue changes show: hue steps with the index.
  for (int i = 0; i < imgui::ImGuiCol_COUNT; ++i) {
    float r = 0.0f, g = 0.0f, b = 0.0f;
    // Index 17 gets hue 1/16 and value 0.25 + 0.5 * 17 / 64, about 0.38. Hue repeats after 16
    // steps, but value keeps rising, so indices with the same hue still differ.
    RecordingImGuiAccess::ColorConvertHSVtoRGB(static_cast<float>(i % 16) / 16.0f, 0.5f,
                                               0.25f + 0.5f * static_cast<float>(i) / 64.0f, r, g,
                                               b);
    colours_[i] = ImVec4{r, g, b, 0.5f + 0.5f * static_cast<float>(i % 2)};
  }
}

RecordingImGui::~RecordingImGui() {
  current = nullptr;
}

const imgui::FunctionTable& RecordingImGui::table() const {
  return recording_table;
}

// The disabled state and the ID scope are taken at the moment of the call, so later pushes and
// pops do not alter what was logged.
ImGuiCall& RecordingImGui::Record(std::string name, std::vector<std::string> args) {
  calls_.push_back(ImGuiCall{std::move(name), std::move(args), Disabled(), IdScope()});
  return calls_.back();
}

// One true anywhere in the stack is enough: an inner BeginDisabled(false) does not enable widgets
// again, which matches ImGui.
bool RecordingImGui::Disabled() const {
  return std::find(disabled_stack_.begin(), disabled_stack_.end(), true) != disabled_stack_.end();
}

// Joins the open IDs from the outside in, so pushing panel and then row gives panel/row; with none
// open the scope is empty.
std::string RecordingImGui::IdScope() const {
  std::string scope;
  for (const auto& id : id_stack_) {
    scope += (scope.empty() ? "" : "/") + id;
  }
  return scope;
}

// Hands out the oldest script that matches function, label and scope, and removes it, so one
// script triggers one interaction and two for the same slider are used in the order they were
// queued.
std::optional<RecordingImGui::Script> RecordingImGui::TakeScript(std::string_view function,
                                                                 std::string_view label) {
  // A disabled widget takes no input; the script stays queued and may still fire once the widget
  // is enabled.
  if (Disabled()) {
    return std::nullopt;
  }
  const std::string scope = IdScope();
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    // An empty scope matches anywhere; otherwise the script's scope has to be the end of the
    // current one, so row matches panel/row.
    const bool in_scope =
        it->scope.empty() || (scope.size() >= it->scope.size() && scope.ends_with(it->scope));
    if (it->function == function && it->label == label && in_scope) {
      Script script = std::move(*it);
      scripts_.erase(it);
      return script;
    }
  }
  return std::nullopt;
}

void RecordingImGui::ScriptSliderFloat(std::string label, float value, std::string scope) {
  scripts_.push_back({"SliderFloat", std::move(label), std::move(scope), value, std::nullopt});
}
void RecordingImGui::ScriptSliderInt(std::string label, int value, std::string scope) {
  scripts_.push_back(
      {"SliderInt", std::move(label), std::move(scope), static_cast<float>(value), std::nullopt});
}
void RecordingImGui::ScriptButton(std::string label, std::string scope) {
  scripts_.push_back({"Button", std::move(label), std::move(scope), std::nullopt, std::nullopt});
}
void RecordingImGui::ScriptInvisibleButton(std::string label, std::string scope) {
  scripts_.push_back(
      {"InvisibleButton", std::move(label), std::move(scope), std::nullopt, std::nullopt});
}
void RecordingImGui::ScriptInputText(std::string label, std::string text, std::string scope) {
  scripts_.push_back(
      {"InputTextWithHint", std::move(label), std::move(scope), std::nullopt, std::move(text)});
}

void RecordingImGui::SetTreeNodeOpen(std::string label, bool open) {
  if (open) {
    closed_tree_nodes_.erase(label);
  } else {
    closed_tree_nodes_.insert(std::move(label));
  }
}

std::vector<const ImGuiCall*> RecordingImGui::CallsNamed(std::string_view name) const {
  std::vector<const ImGuiCall*> found;
  for (const auto& call : calls_) {
    if (call.name == name) {
      found.push_back(&call);
    }
  }
  return found;
}

const ImGuiCall* RecordingImGui::Find(std::string_view name, std::string_view first_arg) const {
  const int index = IndexOf(name, first_arg);
  return index < 0 ? nullptr : &calls_[static_cast<size_t>(index)];
}

// Gives the position of the first match, which lets a test compare the order of two calls; -1
// means none. Calls without arguments are skipped, so Find cannot return them.
int RecordingImGui::IndexOf(std::string_view name, std::string_view first_arg) const {
  for (size_t i = 0; i < calls_.size(); ++i) {
    if (calls_[i].name == name && !calls_[i].args.empty() && calls_[i].args[0] == first_arg) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::vector<std::string> RecordingImGui::Trace() const {
  std::vector<std::string> trace;
  trace.reserve(calls_.size());
  for (const auto& call : calls_) {
    trace.push_back(call.ToString());
  }
  return trace;
}

// An empty result means that nothing was left open; otherwise it reads like "ids 1, groups 2".
std::string RecordingImGui::UnbalancedStacks() const {
  std::string open;
  const auto note = [&open](const char* what, size_t count) {
    if (count != 0) {
      open += std::string(open.empty() ? "" : ", ") + what + " " + std::to_string(count);
    }
  };
  note("ids", id_stack_.size());
  note("colours", colour_stack_.size());
  note("style variables", rounding_stack_.size());
  note("fonts", font_stack_.size());
  note("disabled blocks", disabled_stack_.size());
  // A negative depth has already failed the test in TreePop; the clamp keeps it from becoming a
  // huge unsigned count.
  note("tree nodes", static_cast<size_t>(std::max(tree_depth_, 0)));
  note("groups", static_cast<size_t>(std::max(group_depth_, 0)));
  return open;
}

}  // namespace luxara::testing
