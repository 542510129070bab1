// Drives an add-on's settings panel the way a user would: it reads the rows off the frame log
// (each row's widget sits inside the "##Key<key>" ID the panel pushes) and changes them with
// scripted mouse and keyboard input on the real widgets. Nothing reaches into the add-on; what
// the panel stores afterwards is the add-on's own doing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/imgui/frame_log.h"
#include "sim/imgui/overlay_window.h"

namespace luxara::sim::imgui {

struct PanelRow {
  std::string key;
  std::string caption;  // the label up to "##"
  ItemKind kind = ItemKind::kText;
  float value = 0.0f;
  std::string shown;  // what the widget shows: the formatted value or the option's name
  float min = 0.0f;
  float max = 0.0f;
  bool disabled = false;
};

// The text a slider shows for `item`, formatted as ImGui formats it. A format with anything but
// one numeric conversion is shown as it is.
std::string ShownText(const ItemRecord& item);

class PanelDriver {
 public:
  // `selector_label` is the label of the panel's preset slider.
  explicit PanelDriver(OverlayWindow& window, std::string selector_label = "Preset");

  // Opens every closed section, then reads the rows that hold a stored value (sliders and text
  // fields with a key), in panel order.
  std::vector<PanelRow> Rows();
  // Clicks every closed section header open, so that the rows of sections that start closed
  // are drawn.
  void OpenClosedSections();
  // The preset slider's value, or nothing when the panel shows no selector.
  std::optional<int> CurrentPreset();
  // The name the selector shows for the current preset.
  std::optional<std::string> CurrentPresetName();

  // Moves the preset selector to `preset` (0 is "Off"). False with `error` when it cannot.
  bool SelectPreset(int preset, std::string& error);
  // Sets row `key` from `text`: a number for sliders (checked against the row's range), the
  // text for text inputs. False with `error` for unknown keys, disabled rows, bad values, or
  // when the panel does not show the value afterwards.
  bool SetRow(std::string_view key, std::string_view text, std::string& error);
  // Clicks the button labelled `label` (the first one, in any row).
  bool ClickButton(std::string_view label, std::string& error);
  // Clicks the reset button of row `key`.
  bool ClickReset(std::string_view key, std::string& error);

 private:
  const FrameLog& Fresh();
  bool DragIntTo(const ItemRecord& slider, std::string_view path, int target, std::string& error);
  void TypeInto(const ItemRecord& widget, bool ctrl_click, std::string_view text);
  bool Click(const ItemRecord& item, std::string& error);

  OverlayWindow& window_;
  std::string selector_label_;
};

}  // namespace luxara::sim::imgui
