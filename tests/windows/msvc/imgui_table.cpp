// The ImGui function table of version 19250 the Windows test hands the add-on, compiled with
// clang's MSVC target as the real host is. Its entries are built the way the host builds them:
// Dear ImGui's own signatures, with an ImVec2 that has constructors returned by value (MSVC then
// returns it through a result pointer passed first) and the va_list text entries. The add-on's
// host/imgui.h spells those results out; if the two disagreed about an entry's place or shape,
// the overlay would draw garbage or crash under Wine.
// Every entry records its name with what the checks need; widgets report no change, except that
// a scripted InputTextWithHint types its text, growing the buffer through the resize callback.
#include "tests/windows/msvc/bridge.h"

namespace luxara::msvc_imgui {
namespace {

// Dear ImGui's vector types: user-provided constructors, as in imgui.h.
struct ImVec2 {
  float x, y;
  constexpr ImVec2() : x(0.0f), y(0.0f) {}
  constexpr ImVec2(float x_, float y_) : x(x_), y(y_) {}
};

struct ImVec4 {
  float x, y, z, w;
  constexpr ImVec4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
  constexpr ImVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

using ImU32 = unsigned int;
constexpr int kColourCount = 62;
constexpr int kCallbackResize = 1 << 22;

// The head of the host's style as ImGui lays it out; the rest of the struct follows, with the
// colours well past what the add-on reads.
struct ImGuiStyle {
  float FontSizeBase, FontScaleMain, FontScaleDpi, Alpha, DisabledAlpha;
  ImVec2 WindowPadding;
  float WindowRounding, WindowBorderSize, WindowBorderHoverPadding;
  ImVec2 WindowMinSize, WindowTitleAlign;
  int WindowMenuButtonPosition;
  float ChildRounding, ChildBorderSize, PopupRounding, PopupBorderSize;
  ImVec2 FramePadding;
  float FrameRounding, FrameBorderSize;
  ImVec2 ItemSpacing, ItemInnerSpacing;
  float FieldsUntilColours[64];
  ImVec4 Colors[kColourCount];
};

struct ImGuiInputTextCallbackData {
  void* Ctx;
  int EventFlag;
  int Flags;
  void* UserData;
  unsigned short EventChar;
  int EventKey;
  char* Buf;
  int BufTextLen;
  int BufSize;
  bool BufDirty;
  int CursorPos;
  int SelectionStart;
  int SelectionEnd;
};
using ImGuiInputTextCallback = int (*)(ImGuiInputTextCallbackData* data);

// Opaque objects the add-on only hands back.
struct ImFont {
  int unused;
};
struct ImDrawList {
  int unused;
};

struct State {
  ImGuiStyle style;
  ImFont font;
  ImDrawList draw_list;
  ImVec2 cursor;
  const char* typed;
};

constinit State state = {
    .style = {.FontSizeBase = kMsvcFontSize,
              .FramePadding = ImVec2(4.0f, 3.0f),
              .FrameRounding = 2.0f,
              .ItemSpacing = ImVec2(8.0f, 4.0f),
              .ItemInnerSpacing = ImVec2(5.0f, 4.0f)},
    .cursor = ImVec2(kMsvcCursorX, kMsvcCursorY),
    .typed = nullptr,
};

size_t Length(const char* text, const char* end) {
  if (text == nullptr) {
    return 0;
  }
  if (end != nullptr) {
    return static_cast<size_t>(end - text);
  }
  size_t length = 0;
  while (text[length] != '\0') {
    ++length;
  }
  return length;
}

void Record(const char* name, int count = 0, const char* text = nullptr,
            const char* text_end = nullptr) {
  luxara_windows_record(name, count, text, text_end, nullptr, 0);
}

void RecordNumbers(const char* name, float a, float b, float c = 0.0f, float d = 0.0f) {
  const float numbers[4] = {a, b, c, d};
  luxara_windows_record(name, 0, nullptr, nullptr, numbers, 4);
}

// The entries, in Dear ImGui's own signatures (members of ImDrawList take the list first).
namespace entries {

ImGuiStyle& GetStyle() {
  Record("GetStyle");
  return state.style;
}
ImDrawList* GetWindowDrawList() {
  Record("GetWindowDrawList");
  return &state.draw_list;
}
ImFont* GetFont() {
  Record("GetFont");
  return &state.font;
}
float GetFontSize() {
  Record("GetFontSize");
  return kMsvcFontSize;
}
void PushFont(ImFont* font, float size) {
  Record("PushFont", font == &state.font ? 1 : 0);
  RecordNumbers("PushFont size", size, 0.0f);
}
void PopFont() {
  Record("PopFont");
}
void PushStyleColor2(int index, const ImVec4& colour) {
  Record("PushStyleColor2", index);
  RecordNumbers("PushStyleColor2 colour", colour.x, colour.y, colour.z, colour.w);
}
void PopStyleColor(int count) {
  Record("PopStyleColor", count);
}
void PushStyleVar(int index, float value) {
  Record("PushStyleVar", index);
  RecordNumbers("PushStyleVar value", value, 0.0f);
}
void PopStyleVar(int count) {
  Record("PopStyleVar", count);
}
float CalcItemWidth() {
  Record("CalcItemWidth");
  return kMsvcItemWidth;
}
// An opaque colour that names its index, so a check can tell which one the add-on asked for.
ImU32 GetColorU32(int index, float /*alpha_multiplier*/) {
  Record("GetColorU32", index);
  return 0xFF000000u | (kMsvcColourOfIndex + static_cast<ImU32>(index));
}
const ImVec4& GetStyleColorVec4(int index) {
  Record("GetStyleColorVec4", index);
  return state.style.Colors[index >= 0 && index < kColourCount ? index : 0];
}
ImVec2 GetCursorScreenPos() {
  RecordNumbers("GetCursorScreenPos", state.cursor.x, state.cursor.y);
  return state.cursor;
}
ImVec2 GetCursorPos() {
  RecordNumbers("GetCursorPos", state.cursor.x, state.cursor.y);
  return state.cursor;
}
void SetCursorPos(const ImVec2& position) {
  RecordNumbers("SetCursorPos", position.x, position.y);
}
void SameLine(float offset, float spacing) {
  RecordNumbers("SameLine", offset, spacing);
}
// Each item moves the cursor on, so every position handed out differs from the last.
void Dummy(const ImVec2& size) {
  RecordNumbers("Dummy", size.x, size.y);
  state.cursor = ImVec2(state.cursor.x + size.x, state.cursor.y + 1.0f);
}
void Indent(float width) {
  RecordNumbers("Indent", width, 0.0f);
}
void Unindent(float width) {
  RecordNumbers("Unindent", width, 0.0f);
}
void BeginGroup() {
  Record("BeginGroup");
}
void EndGroup() {
  Record("EndGroup");
}
void AlignTextToFramePadding() {
  Record("AlignTextToFramePadding");
}
float GetTextLineHeight() {
  Record("GetTextLineHeight");
  return kMsvcFontSize;
}
float GetFrameHeight() {
  Record("GetFrameHeight");
  return kMsvcFontSize + 2.0f * state.style.FramePadding.y;
}
void PushID(const char* id) {
  Record("PushID", 0, id);
}
void PopID() {
  Record("PopID");
}
void TextUnformatted(const char* text, const char* text_end) {
  Record("TextUnformatted", 0, text, text_end);
}
void TextV(const char* format, va_list args) {
  luxara_windows_record_formatted("TextV", format, args);
}
void TextWrappedV(const char* format, va_list args) {
  luxara_windows_record_formatted("TextWrappedV", format, args);
}
void LabelTextV(const char* label, const char* format, va_list args) {
  Record("LabelTextV label", 0, label);
  luxara_windows_record_formatted("LabelTextV", format, args);
}
void BulletTextV(const char* format, va_list args) {
  luxara_windows_record_formatted("BulletTextV", format, args);
}
void SetItemTooltipV(const char* format, va_list args) {
  luxara_windows_record_formatted("SetItemTooltipV", format, args);
}
bool Button(const char* label, const ImVec2& size) {
  Record("Button", 0, label);
  RecordNumbers("Button size", size.x, size.y);
  return false;
}
bool InvisibleButton(const char* id, const ImVec2& size, int /*flags*/) {
  Record("InvisibleButton", 0, id);
  RecordNumbers("InvisibleButton size", size.x, size.y);
  return false;
}
bool SliderFloat(const char* label, float* value, float min, float max, const char* /*format*/,
                 int /*flags*/) {
  Record("SliderFloat", 0, label);
  RecordNumbers("SliderFloat value", *value, min, max);
  return false;
}
bool SliderInt(const char* label, int* value, int min, int max, const char* format, int flags) {
  Record("SliderInt", flags, label);
  Record("SliderInt format", 0, format);
  RecordNumbers("SliderInt value", static_cast<float>(*value), static_cast<float>(min),
                static_cast<float>(max));
  return false;
}
bool InputTextWithHint(const char* label, const char* /*hint*/, char* buffer, size_t size,
                       int flags, ImGuiInputTextCallback callback, void* user_data) {
  Record("InputTextWithHint", flags, label);
  const char* typed = state.typed;
  if (typed == nullptr) {
    return false;
  }
  state.typed = nullptr;
  const size_t length = Length(typed, nullptr);
  if ((flags & kCallbackResize) != 0 && callback != nullptr && length + 1 > size) {
    ImGuiInputTextCallbackData data{};
    data.EventFlag = kCallbackResize;
    data.Flags = flags;
    data.UserData = user_data;
    data.Buf = buffer;
    data.BufTextLen = static_cast<int>(length);
    data.BufSize = static_cast<int>(size);
    callback(&data);
    Record("InputTextWithHint resized", data.BufSize);
    buffer = data.Buf;
    size = static_cast<size_t>(data.BufSize);
  }
  const size_t kept = length < size ? length : size - 1;
  for (size_t i = 0; i < kept; ++i) {
    buffer[i] = typed[i];
  }
  buffer[kept] = '\0';
  return true;
}
bool TreeNodeEx(const char* label, int flags) {
  Record("TreeNodeEx", flags, label);
  return true;
}
void TreePop() {
  Record("TreePop");
}
void BeginDisabled(bool disabled) {
  Record("BeginDisabled", disabled ? 1 : 0);
}
void EndDisabled() {
  Record("EndDisabled");
}
bool IsItemHovered(int /*flags*/) {
  Record("IsItemHovered");
  return false;
}
bool IsItemActive() {
  Record("IsItemActive");
  return false;
}
bool IsItemFocused() {
  Record("IsItemFocused");
  return false;
}
ImVec2 GetItemRectMin() {
  Record("GetItemRectMin");
  return state.cursor;
}
ImVec2 GetItemRectMax() {
  Record("GetItemRectMax");
  return ImVec2(state.cursor.x + kMsvcItemWidth, state.cursor.y + kMsvcFontSize);
}
// Text measured by character count, one line.
ImVec2 CalcTextSize(const char* text, const char* text_end, bool /*hide_after_hashes*/,
                    float /*wrap_width*/) {
  const float width = kMsvcCharWidth * static_cast<float>(Length(text, text_end));
  RecordNumbers("CalcTextSize", width, kMsvcFontSize);
  return ImVec2(width, kMsvcFontSize);
}
void ColorConvertRGBtoHSV(float r, float g, float b, float& h, float& s, float& v) {
  Record("ColorConvertRGBtoHSV");
  h = r;
  s = g;
  v = b;
}
void ColorConvertHSVtoRGB(float h, float s, float v, float& r, float& g, float& b) {
  Record("ColorConvertHSVtoRGB");
  r = h;
  g = s;
  b = v;
}
bool IsKeyPressed(int key, bool /*repeat*/) {
  Record("IsKeyPressed", key);
  return false;
}
ImVec2 GetMousePos() {
  Record("GetMousePos");
  return ImVec2(-1.0f, -2.0f);
}
void ImDrawList_AddRect(ImDrawList* /*list*/, const ImVec2& min, const ImVec2& max,
                        ImU32 /*colour*/, float /*rounding*/, int /*flags*/, float /*thickness*/) {
  RecordNumbers("ImDrawList_AddRect", min.x, min.y, max.x, max.y);
}
void ImDrawList_AddRectFilled(ImDrawList* list, const ImVec2& min, const ImVec2& max, ImU32 colour,
                              float /*rounding*/, int /*flags*/) {
  Record("ImDrawList_AddRectFilled colour", static_cast<int>(colour & 0xFFFFFF),
         list == &state.draw_list ? "window list" : "other list");
  RecordNumbers("ImDrawList_AddRectFilled", min.x, min.y, max.x, max.y);
}
void ImDrawList_AddText2(ImDrawList* /*list*/, ImFont* /*font*/, float /*font_size*/,
                         const ImVec2& position, ImU32 colour, const char* text,
                         const char* text_end, float /*wrap_width*/, const ImVec4* /*clip_rect*/) {
  Record("ImDrawList_AddText2", static_cast<int>(colour & 0xFFFFFF), text, text_end);
  RecordNumbers("ImDrawList_AddText2 position", position.x, position.y);
}

}  // namespace entries

constexpr const char* kEntryNames[] = {
#define LUXARA_IMGUI_ENTRY(name, ...) #name,
#define LUXARA_IMGUI_OPAQUE(name) #name,
#include "host/imgui_entries.inc"
#undef LUXARA_IMGUI_ENTRY
#undef LUXARA_IMGUI_OPAQUE
};

// An entry the add-on has no business calling: recorded, so the checks fail on it.
template <size_t kIndex>
void Unexpected() {
  Record("unexpected entry", static_cast<int>(kIndex), kEntryNames[kIndex]);
}

// The host's table: Dear ImGui's own function types where the add-on calls them.
struct FunctionTable {
#define LUXARA_IMGUI_ENTRY(name, ...) decltype(&entries::name) name;
#define LUXARA_IMGUI_OPAQUE(name) void (*name)();
#include "host/imgui_entries.inc"
#undef LUXARA_IMGUI_ENTRY
#undef LUXARA_IMGUI_OPAQUE
};
static_assert(sizeof(FunctionTable) == 421 * sizeof(void*));

constexpr FunctionTable MakeTable() {
  FunctionTable table{};
#define LUXARA_IMGUI_ENTRY(name, ...) table.name = &entries::name;
#define LUXARA_IMGUI_OPAQUE(name) \
  table.name = &Unexpected<__builtin_offsetof(FunctionTable, name) / sizeof(void*)>;
#include "host/imgui_entries.inc"
#undef LUXARA_IMGUI_ENTRY
#undef LUXARA_IMGUI_OPAQUE
  return table;
}

constinit const FunctionTable table = MakeTable();

}  // namespace
}  // namespace luxara::msvc_imgui

extern "C" {

const void* luxara_msvc_imgui_table() {
  return &luxara::msvc_imgui::table;
}

void luxara_msvc_imgui_type(const char* text) {
  luxara::msvc_imgui::state.typed = text;
}

// What MSVC-compiled code that uses floating point links against; the MinGW runtime has none.
int _fltused = 0;

}  // extern "C"
