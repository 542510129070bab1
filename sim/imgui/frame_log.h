// What the add-on submitted through the host's ImGui table during one overlay frame: every item
// with its rectangle, so that scripted input can aim at a widget, and every protocol fault the
// table caught (unbalanced pushes and pops, numbers this ImGui cannot translate).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace luxara::sim::imgui {

enum class ItemKind {
  kButton,
  kInvisibleButton,
  kSliderFloat,
  kSliderInt,
  kTreeNode,
  kInputText,
  kText,
};

struct Rect {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;

  float CenterX() const { return (min_x + max_x) * 0.5f; }
  float CenterY() const { return (min_y + max_y) * 0.5f; }
  float Width() const { return max_x - min_x; }
};

struct ItemRecord {
  ItemKind kind = ItemKind::kText;
  // The IDs pushed with PushID around the item, each followed by '/', then the label.
  std::string path;
  std::string label;
  // Text rows: the formatted text. Sliders: the text shown inside (format or option name).
  std::string text;
  std::string tooltip;
  // The whole item, its label included.
  Rect rect;
  // The part that takes the mouse: a slider's or text field's frame without the label beside
  // it; the whole item otherwise.
  Rect frame;
  bool disabled = false;
  // Sliders: the value after the call and the range the add-on gave.
  float value = 0.0f;
  float min = 0.0f;
  float max = 0.0f;
  // What the widget returned: changed, clicked, or (tree nodes) open.
  bool changed = false;
};

struct FrameLog {
  std::vector<ItemRecord> items;
  std::vector<std::string> errors;

  // The first item whose path contains `fragment`.
  const ItemRecord* Find(std::string_view fragment) const;
  // The first item of `kind` whose label is `label`.
  const ItemRecord* FindLabel(ItemKind kind, std::string_view label) const;
};

// The keys of the rows drawn this frame, from the "##Key<key>" IDs the settings overlay pushes
// around each row, in drawing order.
std::vector<std::string> RowKeys(const FrameLog& log);
// The item drawn for the row `key`, the first one inside its "##Key<key>" ID.
const ItemRecord* FindRow(const FrameLog& log, std::string_view key);

}  // namespace luxara::sim::imgui
