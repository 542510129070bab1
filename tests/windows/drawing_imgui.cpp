/*
 * Stands in for ImGui during a test by filling a function table with small functions that write
 * down what is drawn instead of rendering it. Labels and text pass through Drawn, and sliders
 * through Slider, into the one DrawnFrame inside the shared State, which a check then reads with
 * CurrentFrame. Layout calls answer with fixed or simply computed sizes, and input queries report
 * that nothing happened, so a frame depends only on the calls made. ClearFrame has to run between
 * frames because the lists otherwise keep growing. The shared state has no lock, so drawing and
 * checking belong on one thread.
 */
#include "tests/windows/drawing_imgui.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace luxara::windows_test {
namespace {

using imgui::ImVec2;
using imgui::ImVec4;

// Every entry is one function pointer: a new entry in the table must be given a function here.
static_assert(sizeof(imgui::FunctionTable) == 55 * sizeof(void*));

// Fixed metrics keep measured sizes predictable: "abc" is 3 * 7 = 21 wide and 16 high.
constexpr float kFontSize = 16.0f;
constexpr float kCharWidth = 7.0f;

// `disabled` is the stack of open BeginDisabled blocks, innermost last. ClearFrame resets it
// together with `frame`, while `style` and `cursor` carry over from one frame to the next.
struct State {
  DrawnFrame frame;
  std::vector<bool> disabled;
  imgui::ImGuiStyle style;
  ImVec2 cursor{8.0f, 8.0f};
};

State& S() {
  // The state is built on first use, so the table works no matter how early it is called. The
  // lambda runs once and gives the style usable non-zero paddings and one grey for every colour.
  static State state = [] {
    State s;
    s.style.FramePadding = ImVec2{4.0f, 3.0f};
    s.style.ItemInnerSpacing = ImVec2{4.0f, 4.0f};
    s.style.FrameRounding = 2.0f;
    for (ImVec4& colour : s.style.Colors) {
      colour = ImVec4{0.5f, 0.5f, 0.5f, 1.0f};
    }
    return s;
  }();
  return state;
}

// Opaque objects the add-on only hands back.
imgui::ImFont* FakeFont() {
  // The address serves only as a non-null token. No function here reads through it, and it must
  // not be dereferenced as a font, because a style lives there.
  return reinterpret_cast<imgui::ImFont*>(&S().style);
}
imgui::ImDrawList* FakeDrawList() {
  return reinterpret_cast<imgui::ImDrawList*>(&S().frame);
}

// A null `end` means the text is zero-terminated. A null `text` gives an empty string before `end`
// is looked at, so no pointer difference is taken from null.
std::string Span(const char* text, const char* end) {
  if (text == nullptr) {
    return {};
  }
  return end == nullptr ? std::string(text) : std::string(text, static_cast<size_t>(end - text));
}

// Output longer than 2047 characters is cut to fit the buffer and its terminator. The caller keeps
// ownership of `args` and must call va_end itself.
std::string Format(const char* format, va_list args) {
  char buffer[2048];
  std::vsnprintf(buffer, sizeof buffer, format == nullptr ? "" : format, args);
  return buffer;
}

void Drawn(std::string text) {
  S().frame.texts.push_back(std::move(text));
}

// One disabled level anywhere in the stack disables everything inside it, as in ImGui: after
// BeginDisabled(true) and BeginDisabled(false) the answer is still true.
bool Disabled() {
  for (bool disabled : S().disabled) {
    if (disabled) {
      return true;
    }
  }
  return false;
}

// The disabled state is copied at the moment of the call, so a later EndDisabled does not alter
// what was recorded.
void Slider(const char* label) {
  S().frame.sliders.push_back({label == nullptr ? "" : label, Disabled()});
}

imgui::ImGuiStyle& GetStyle() {
  return S().style;
}
float GetFontSize() {
  return kFontSize;
}
imgui::ImFont* GetFont() {
  return FakeFont();
}
void PushFont(imgui::ImFont*, float) {}
void PopFont() {}
void PushStyleColor(imgui::ImGuiCol, const ImVec4&) {}
void PopStyleColor(int) {}
void PushStyleVar(imgui::ImGuiStyleVar, float) {}
void PopStyleVar(int) {}
const ImVec4& GetStyleColorVec4(imgui::ImGuiCol index) {
  // An index out of range falls back to colour 0, because the function returns a reference and
  // needs an existing element to refer to.
  return S().style.Colors[index >= 0 && index < imgui::kStyleColorCapacity ? index : 0];
}
imgui::ImU32 GetColorU32(imgui::ImGuiCol, float) {
  return 0xFF808080;
}
// The components pass through unchanged in both directions, so a round trip returns exactly the
// colour that went in. The values in between are not real hue, saturation and value.
void ColorConvertRGBtoHSV(float r, float g, float b, float& h, float& s, float& v) {
  h = r;
  s = g;
  v = b;
}
void ColorConvertHSVtoRGB(float h, float s, float v, float& r, float& g, float& b) {
  r = h;
  g = s;
  b = v;
}
ImVec2 GetCursorPos() {
  return S().cursor;
}
void SetCursorPos(const ImVec2& position) {
  // This is the only place the cursor moves. Widgets do not advance it, so successive items share
  // one position unless the caller sets another.
  S().cursor = position;
}
ImVec2 GetCursorScreenPos() {
  // Screen and window coordinates are the same here, as if the window sat at the screen's origin.
  return S().cursor;
}
void SameLine(float, float) {}
void Indent(float) {}
void Unindent(float) {}
void BeginGroup() {}
void EndGroup() {}
void AlignTextToFramePadding() {}
void Dummy(const ImVec2&) {}
float CalcItemWidth() {
  return 210.0f;
}
float GetFrameHeight() {
  // With the style set in S() this is 16 + 2 * 3 = 22.
  return kFontSize + 2.0f * S().style.FramePadding.y;
}
float GetTextLineHeight() {
  return kFontSize;
}
ImVec2 CalcTextSize(const char* text, const char* end, bool, float) {
  // The width counts bytes, not glyphs, so a two-byte UTF-8 character measures 14. Line breaks and
  // the wrap width are ignored, and the height is always one line.
  return ImVec2{kCharWidth * static_cast<float>(Span(text, end).size()), kFontSize};
}
void PushID(const char*) {}
void PopID() {}
bool TreeNodeEx(const char* label, imgui::ImGuiTreeNodeFlags) {
  // The section title is recorded as text, and returning true makes the caller draw the section's
  // contents as well.
  Drawn(label == nullptr ? "" : label);
  return true;
}
void TreePop() {}
void BeginDisabled(bool disabled) {
  S().disabled.push_back(disabled);
  ++S().frame.open_disabled_blocks;
}
void EndDisabled() {
  // The guard is needed because pop_back on an empty vector is undefined. The counter drops
  // regardless, so a surplus EndDisabled shows up as -1 in the frame.
  if (!S().disabled.empty()) {
    S().disabled.pop_back();
  }
  --S().frame.open_disabled_blocks;
}
bool SliderFloat(const char* label, float*, float, float, const char*, imgui::ImGuiSliderFlags) {
  // The value pointer is left alone and false means "not changed", so drawing a panel never edits
  // a setting.
  Slider(label);
  return false;
}
bool SliderInt(const char* label, int*, int, int, const char*, imgui::ImGuiSliderFlags) {
  Slider(label);
  return false;
}
bool Button(const char* label, const ImVec2&) {
  Drawn(label == nullptr ? "" : label);
  return false;
}
bool InvisibleButton(const char*, const ImVec2&, imgui::ImGuiButtonFlags) {
  return false;
}
bool InputTextWithHint(const char* label, const char*, char*, size_t, imgui::ImGuiInputTextFlags,
                       imgui::ImGuiInputTextCallback, void*) {
  Drawn(label == nullptr ? "" : label);
  return false;
}
void LabelText(const char* label, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Label and value form one entry: label "Peak" with format "%d" and 5 is recorded as "Peak 5".
  Drawn((label == nullptr ? "" : label) + std::string(" ") + Format(format, args));
  va_end(args);
}
void BulletText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Drawn(Format(format, args));
  va_end(args);
}
void TextWrapped(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Drawn(Format(format, args));
  va_end(args);
}
void Text(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Drawn(Format(format, args));
  va_end(args);
}
void TextUnformatted(const char* text, const char* end) {
  Drawn(Span(text, end));
}
void SetItemTooltip(const char*, ...) {}
ImVec2 GetItemRectMin() {
  return S().cursor;
}
ImVec2 GetItemRectMax() {
  // The rectangle is derived from the cursor, not from the last widget. At the starting cursor (8,
  // 8) it ends at (218, 30).
  return ImVec2{S().cursor.x + 210.0f, S().cursor.y + GetFrameHeight()};
}
bool IsItemHovered(imgui::ImGuiHoveredFlags) {
  return false;
}
bool IsItemActive() {
  return false;
}
bool IsItemFocused() {
  return false;
}
ImVec2 GetMousePos() {
  return ImVec2{-1.0f, -1.0f};
}
bool IsKeyPressed(imgui::ImGuiKey, bool) {
  return false;
}
imgui::ImDrawList* GetWindowDrawList() {
  return FakeDrawList();
}
void AddRectFilled(imgui::ImDrawList*, const ImVec2&, const ImVec2&, imgui::ImU32, float,
                   imgui::ImDrawFlags) {}
void AddRect(imgui::ImDrawList*, const ImVec2&, const ImVec2&, imgui::ImU32, float,
             imgui::ImDrawFlags, float) {}
void AddText(imgui::ImDrawList*, imgui::ImFont*, float, const ImVec2&, imgui::ImU32,
             const char* text, const char* end, float, const ImVec4*) {
  // Draw-list text joins the same list as widget text, so the order of calls is kept across both
  // kinds.
  Drawn(Span(text, end));
}

// Designated initialisers must follow the order in which FunctionTable declares its members. A
// member left out would compile as a null pointer and crash when called, which is why the size is
// asserted above.
imgui::FunctionTable MakeTable() {
  return imgui::FunctionTable{
      .GetStyle = GetStyle,
      .GetFontSize = GetFontSize,
      .GetFont = GetFont,
      .PushFont = PushFont,
      .PopFont = PopFont,
      .PushStyleColor = PushStyleColor,
      .PopStyleColor = PopStyleColor,
      .PushStyleVar = PushStyleVar,
      .PopStyleVar = PopStyleVar,
      .GetStyleColorVec4 = GetStyleColorVec4,
      .GetColorU32 = GetColorU32,
      .ColorConvertRGBtoHSV = ColorConvertRGBtoHSV,
      .ColorConvertHSVtoRGB = ColorConvertHSVtoRGB,
      .GetCursorPos = GetCursorPos,
      .SetCursorPos = SetCursorPos,
      .GetCursorScreenPos = GetCursorScreenPos,
      .SameLine = SameLine,
      .Indent = Indent,
      .Unindent = Unindent,
      .BeginGroup = BeginGroup,
      .EndGroup = EndGroup,
      .AlignTextToFramePadding = AlignTextToFramePadding,
      .Dummy = Dummy,
      .CalcItemWidth = CalcItemWidth,
      .GetFrameHeight = GetFrameHeight,
      .GetTextLineHeight = GetTextLineHeight,
      .CalcTextSize = CalcTextSize,
      .PushID = PushID,
      .PopID = PopID,
      .TreeNodeEx = TreeNodeEx,
      .TreePop = TreePop,
      .BeginDisabled = BeginDisabled,
      .EndDisabled = EndDisabled,
      .SliderFloat = SliderFloat,
      .SliderInt = SliderInt,
      .Button = Button,
      .InvisibleButton = InvisibleButton,
      .InputTextWithHint = InputTextWithHint,
      .LabelText = LabelText,
      .BulletText = BulletText,
      .TextWrapped = TextWrapped,
      .Text = Text,
      .TextUnformatted = TextUnformatted,
      .SetItemTooltip = SetItemTooltip,
      .GetItemRectMin = GetItemRectMin,
      .GetItemRectMax = GetItemRectMax,
      .IsItemHovered = IsItemHovered,
      .IsItemActive = IsItemActive,
      .IsItemFocused = IsItemFocused,
      .GetMousePos = GetMousePos,
      .IsKeyPressed = IsKeyPressed,
      .GetWindowDrawList = GetWindowDrawList,
      .AddRectFilled = AddRectFilled,
      .AddRect = AddRect,
      .AddText = AddText,
  };
}

}  // namespace

const imgui::FunctionTable& DrawingImGuiTable() {
  // Built once and kept until the program ends, so a caller may hold on to the address.
  static const imgui::FunctionTable table = MakeTable();
  return table;
}

const DrawnFrame& CurrentFrame() {
  return S().frame;
}

void ClearFrame() {
  // The disabled stack is cleared too, so a block left open in one frame cannot grey out sliders
  // in the next. References from CurrentFrame stay valid but now see the empty frame.
  S().frame = DrawnFrame{};
  S().disabled.clear();
}

}  // namespace luxara::windows_test
