/*
 * Draws a row of segments as a single invisible button and works out from the mouse position which
 * segment is meant. SegmentedControl first wraps the captions, since their line count sets the
 * height, then takes the input, and draws last so that a new selection shows in the same frame.
 * Geometry carries the button's rectangle to the hit test and the drawing helpers, which keeps
 * both on the same segment edges. Nothing is kept between calls: the selection lives in the
 * caller's value.
 */
#include "utils/segmented_control.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace luxara::utils::settings {

namespace {

using imgui::ImVec2;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The last two arguments turn off the hiding of text after "##" and ImGui's own wrapping, so the
// whole text is measured as one line.
float TextWidth(const imgui::FunctionTable& ui, std::string_view text) {
  return imgui::CalcTextSize(ui, text.data(), text.data() + text.size(), false, -1.0f).x;
}

// Appends the wrapped lines of one paragraph (no line feeds inside).
void WrapParagraph(const imgui::FunctionTable& ui, std::string_view paragraph, float width,
                   std::vector<std::string_view>& lines) {
  // npos means that no word has been placed yet. line_end stays at the end of the last word that
  // fitted, so the blanks at a break belong to neither line.
  size_t line_start = std::string_view::npos;
  size_t line_end = 0;
  size_t cursor = 0;
  while (cursor < paragraph.size()) {
    while (cursor < paragraph.size() && IsBlank(paragraph[cursor])) {
      ++cursor;
    }
    if (cursor == paragraph.size()) {
      break;
    }
    size_t word_end = cursor;
    while (word_end < paragraph.size() && !IsBlank(paragraph[word_end])) {
      ++word_end;
    }
    // The first word is taken without measuring, which is why a word that is too wide still gets a
    // line.
    if (line_start == std::string_view::npos) {
      line_start = cursor;
    } else if (TextWidth(ui, paragraph.substr(line_start, word_end - line_start)) > width) {
      // The measured range included the new word; the line is cut before it and the word starts
      // the next one. If "aa bb" fits and "aa bb cc" does not, "aa bb" is stored and "cc" goes on.
      lines.push_back(paragraph.substr(line_start, line_end - line_start));
      line_start = cursor;
    }
    line_end = word_end;
    cursor = word_end;
  }
  // An empty or blank paragraph adds one empty line, so a doubled line feed keeps its gap.
  lines.push_back(line_start == std::string_view::npos
                      ? paragraph.substr(0, 0)
                      : paragraph.substr(line_start, line_end - line_start));
}

// The last segment ends at max.x and takes up the pixels lost by rounding the width down. With 3
// segments over 200 pixels the width is 66, the left edges are 0, 66 and 132, and the last segment
// is 68 wide.
struct Geometry {
  ImVec2 min;
  ImVec2 max;
  float segment_width = 0.0f;
  size_t count = 0;

  float Left(size_t i) const { return min.x + segment_width * static_cast<float>(i); }
  float Right(size_t i) const { return i + 1 == count ? max.x : Left(i + 1); }
};

// Index of the segment under horizontal position x, clamped to the valid range.
int32_t SegmentAt(const Geometry& geometry, float x) {
  // The caller guarantees a count of at least 1 and a width of at least 1. In the example of 200
  // pixels, x = 199 gives 3, which is clamped to 2. Clamping before the cast keeps a far-off mouse
  // position from overflowing the integer.
  const float offset = std::floor((x - geometry.min.x) / geometry.segment_width);
  const float last = static_cast<float>(geometry.count - 1);
  return static_cast<int32_t>(std::clamp(offset, 0.0f, last));
}

// Only the outer ends of the row are rounded, so that neighbouring segments meet without gaps.
imgui::ImDrawFlags OuterCorners(size_t i, size_t count) {
  if (count == 1) {
    return 0;  // all corners
  }
  if (i == 0) {
    return imgui::ImDrawFlags_RoundCornersLeft;
  }
  return i + 1 == count ? imgui::ImDrawFlags_RoundCornersRight
                        : imgui::ImDrawFlags_RoundCornersNone;
}

// Selection takes precedence over hovering. The pressed state belongs to the whole button, so the
// selected segment changes colour even while another one is being pressed.
imgui::ImGuiCol SegmentColour(bool selected, bool hovered, bool pressed) {
  if (selected) {
    return pressed ? imgui::ImGuiCol_SliderGrabActive : imgui::ImGuiCol_SliderGrab;
  }
  if (hovered) {
    return pressed ? imgui::ImGuiCol_FrameBgActive : imgui::ImGuiCol_FrameBgHovered;
  }
  return imgui::ImGuiCol_FrameBg;
}

void DrawCaption(const imgui::FunctionTable& ui, imgui::ImDrawList* list, const Geometry& geometry,
                 size_t i, const std::vector<std::string_view>& lines) {
  const float line_height = ui.GetTextLineHeight();
  const float block_height = line_height * static_cast<float>(lines.size());
  // Centres the block of lines: two lines of 13 in a height of 40 start 7 below the top.
  float y = geometry.min.y + (geometry.max.y - geometry.min.y - block_height) * 0.5f;
  const float left = geometry.Left(i);
  const float width = geometry.Right(i) - left;
  const imgui::ImU32 colour = ui.GetColorU32(imgui::ImGuiCol_Text, 1.0f);
  for (const std::string_view line : lines) {
    // Each line is centred by its own width.
    const float x = left + (width - TextWidth(ui, line)) * 0.5f;
    ui.ImDrawList_AddText2(list, ui.GetFont(), ui.GetFontSize(), ImVec2{x, y}, colour, line.data(),
                           line.data() + line.size(), 0.0f, nullptr);
    y += line_height;
  }
}

void DrawFrame(const imgui::FunctionTable& ui, imgui::ImDrawList* list, const Geometry& geometry,
               bool focused) {
  const imgui::ImGuiStyle& style = ui.GetStyle();
  const float thickness = std::max(1.0f, style.FrameBorderSize);
  const imgui::ImU32 border = ui.GetColorU32(imgui::ImGuiCol_Border, 1.0f);
  // Separators begin at the second segment, since the border already marks the left edge.
  for (size_t i = 1; i < geometry.count; ++i) {
    const float x = geometry.Left(i);
    ui.ImDrawList_AddRectFilled(list, ImVec2{x - thickness * 0.5f, geometry.min.y},
                                ImVec2{x + thickness * 0.5f, geometry.max.y}, border, 0.0f,
                                imgui::ImDrawFlags_RoundCornersNone);
  }
  ui.ImDrawList_AddRect(list, geometry.min, geometry.max, border, style.FrameRounding, 0,
                        thickness);
  if (focused) {
    // Sets the focus ring inside the border instead of over it.
    const float inset = thickness * 2.0f;
    ui.ImDrawList_AddRect(list, ImVec2{geometry.min.x + inset, geometry.min.y + inset},
                          ImVec2{geometry.max.x - inset, geometry.max.y - inset},
                          ui.GetColorU32(imgui::ImGuiCol_SliderGrabActive, 1.0f),
                          style.FrameRounding, 0, thickness);
  }
}

// Steps the value with the arrow keys or the d-pad, with key repeat; true when it moved.
bool StepWithKeys(const imgui::FunctionTable& ui, int32_t* value, size_t count) {
  const bool left = ui.IsKeyPressed(imgui::ImGuiKey_LeftArrow, true) ||
                    ui.IsKeyPressed(imgui::ImGuiKey_GamepadDpadLeft, true);
  const bool right = ui.IsKeyPressed(imgui::ImGuiKey_RightArrow, true) ||
                     ui.IsKeyPressed(imgui::ImGuiKey_GamepadDpadRight, true);
  const int32_t last = static_cast<int32_t>(count - 1);
  // A value outside the range is pulled in even when no key is pressed, and that counts as a move:
  // 7 with 3 captions becomes 2 and returns true.
  int32_t stepped = std::clamp(*value, 0, last);
  // Left and right pressed together cancel out.
  if (left && !right) {
    stepped = std::max(stepped - 1, 0);
  } else if (right && !left) {
    stepped = std::min(stepped + 1, last);
  }
  if (stepped == *value) {
    return false;
  }
  *value = stepped;
  return true;
}

void DrawVisibleLabel(const imgui::FunctionTable& ui, const char* label) {
  const char* hidden = std::strstr(label, "##");
  const char* end = hidden == nullptr ? label + std::strlen(label) : hidden;
  // A label that starts with "##" draws nothing, so no spacing is added either.
  if (end == label) {
    return;
  }
  ui.SameLine(0.0f, ui.GetStyle().ItemInnerSpacing.x);
  ui.AlignTextToFramePadding();
  ui.TextUnformatted(label, end);
}

}  // namespace

// The lines are views into the caption's characters, so the caption must outlive them.
std::vector<std::string_view> WrapCaption(const imgui::FunctionTable& ui, std::string_view caption,
                                          float width) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    const size_t feed = caption.find('\n', start);
    // Without a further feed the count is huge and substr stops at the end. After a trailing feed,
    // start equals the size, which substr allows: "a\n" gives "a" and an empty line.
    WrapParagraph(ui, caption.substr(start, feed - start), width, lines);
    if (feed == std::string_view::npos) {
      break;
    }
    start = feed + 1;
  }
  return lines;
}

bool SegmentedControl(const imgui::FunctionTable& ui, const char* label, int32_t* value,
                      std::span<const std::string> captions, bool wrap) {
  // The division by the number of captions and the last index, count - 1, both rely on this check.
  if (captions.empty()) {
    return false;
  }
  const imgui::ImGuiStyle& style = ui.GetStyle();
  const float width = ui.CalcItemWidth();
  const float segment_width =
      std::max(1.0f, std::floor(width / static_cast<float>(captions.size())));
  const float wrap_width = std::max(1.0f, segment_width - 2.0f * style.FramePadding.x);

  std::vector<std::vector<std::string_view>> lines(captions.size());
  size_t most_lines = 1;
  for (size_t i = 0; i < captions.size(); ++i) {
    // Without wrapping a caption stays one line, whatever its width.
    lines[i] = wrap ? WrapCaption(ui, captions[i], wrap_width)
                    : std::vector<std::string_view>{captions[i]};
    most_lines = std::max(most_lines, lines[i].size());
  }
  float height = ui.GetFrameHeight();
  // The caption with the most lines sets the height of the whole row.
  if (wrap) {
    height = std::max(height, static_cast<float>(most_lines) * ui.GetTextLineHeight() +
                                  2.0f * style.FramePadding.y);
  }

  // The group makes the button and the label one item, so a tooltip set after the call covers
  // both.
  ui.BeginGroup();
  // The ID is the same for each control, so callers must push one of their own around it, as
  // DrawEditedWidget does.
  const bool clicked = ui.InvisibleButton("##Segments", ImVec2{width, height}, 0);
  // These queries refer to the last item, so they must come before anything else is submitted.
  const Geometry geometry{imgui::GetItemRectMin(ui), imgui::GetItemRectMax(ui), segment_width,
                          captions.size()};
  const bool hovered = ui.IsItemHovered(0);
  const bool pressed = ui.IsItemActive();
  const bool focused = ui.IsItemFocused();
  const int32_t under_mouse = SegmentAt(geometry, imgui::GetMousePos(ui).x);

  bool changed = false;
  // A click on the segment already selected is not a change.
  if (clicked && under_mouse != *value) {
    *value = under_mouse;
    changed = true;
  }
  if (focused) {
    // StepWithKeys stands first so that it still runs after a click; it then steps from the
    // clicked segment.
    changed = StepWithKeys(ui, value, captions.size()) || changed;
  }

  imgui::ImDrawList* list = ui.GetWindowDrawList();
  for (size_t i = 0; i < captions.size(); ++i) {
    const bool selected = static_cast<int32_t>(i) == *value;
    const bool segment_hovered = hovered && static_cast<int32_t>(i) == under_mouse;
    ui.ImDrawList_AddRectFilled(
        list, ImVec2{geometry.Left(i), geometry.min.y}, ImVec2{geometry.Right(i), geometry.max.y},
        ui.GetColorU32(SegmentColour(selected, segment_hovered, pressed), 1.0f),
        style.FrameRounding, OuterCorners(i, captions.size()));
    DrawCaption(ui, list, geometry, i, lines[i]);
  }
  // Comes after the fills, which would otherwise cover the separators and the border.
  DrawFrame(ui, list, geometry, focused);
  DrawVisibleLabel(ui, label);
  ui.EndGroup();
  return changed;
}

}  // namespace luxara::utils::settings
