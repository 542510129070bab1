// A stand-in for the host's ImGui function table that records every call with its arguments, in
// order, and lets a test script what the widgets report: a slider that moves to a new value, a
// button that is clicked, a text that is typed, a tree node that is closed. It keeps the
// stacks a real ImGui keeps (IDs, colours, style variables, fonts, disabled blocks, tree nodes,
// groups) so a test can see that a frame left them balanced, and a style for code to read.
// One instance at a time drives the table; the table's functions reach it through a global.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/imgui.h"

namespace luxara::testing {

struct ImGuiCall {
  std::string name;
  // Every argument as text, pointers left out: numbers in their shortest exact form, pointed-to
  // values as they were when the call began, printf-style texts formatted.
  std::vector<std::string> args;
  // Inside a BeginDisabled(true) block.
  bool disabled = false;
  // The pushed IDs at the time of the call, joined with "/".
  std::string id_scope;

  // "Name(arg, arg, ...)".
  std::string ToString() const;
  const std::string& Arg(size_t index) const;
};

class RecordingImGui {
 public:
  RecordingImGui();
  ~RecordingImGui();
  RecordingImGui(const RecordingImGui&) = delete;
  RecordingImGui& operator=(const RecordingImGui&) = delete;

  const imgui::FunctionTable& table() const;

  const std::vector<ImGuiCall>& calls() const { return calls_; }
  void ClearCalls() {
    calls_.clear();
    pushed_colours_.clear();
  }
  // Calls of one function, in order.
  std::vector<const ImGuiCall*> CallsNamed(std::string_view name) const;
  // The first call of `name` whose first argument is `first_arg`, or null.
  const ImGuiCall* Find(std::string_view name, std::string_view first_arg) const;
  // Position of that call in calls(), or -1.
  int IndexOf(std::string_view name, std::string_view first_arg) const;
  // Every call as ToString(), one per element.
  std::vector<std::string> Trace() const;
  // Every PushStyleColor since the last ClearCalls, as pushed.
  struct PushedColour {
    imgui::ImGuiCol index;
    imgui::ImVec4 colour;
  };
  const std::vector<PushedColour>& PushedColours() const { return pushed_colours_; }

  // Scripts: the next enabled call of the widget with this label (and, when `scope` is given,
  // whose ID scope ends with it) reports a change and writes the value. A widget inside a
  // disabled block ignores scripts, as a real one ignores the mouse; the script stays pending.
  void ScriptSliderFloat(std::string label, float value, std::string scope = {});
  void ScriptSliderInt(std::string label, int value, std::string scope = {});
  void ScriptButton(std::string label, std::string scope = {});
  void ScriptInvisibleButton(std::string label, std::string scope = {});
  void ScriptInputText(std::string label, std::string text, std::string scope = {});
  size_t PendingScripts() const { return scripts_.size(); }

  // Tree nodes open unless closed here.
  void SetTreeNodeOpen(std::string label, bool open);

  // What the item and input queries report.
  imgui::ImVec2 mouse_pos;
  bool item_hovered = false;
  bool item_active = false;
  bool item_focused = false;
  std::set<imgui::ImGuiKey> keys_pressed;

  // The style code reads, and the style's colours (GetStyleColorVec4), distinct per index.
  imgui::ImGuiStyle& style() { return style_; }
  imgui::ImVec4& colour(imgui::ImGuiCol index) { return colours_[index]; }
  // Advance of one character in CalcTextSize, in pixels.
  static constexpr float kCharWidth = 7.0f;
  static constexpr float kItemWidth = 210.0f;

  // Empty when every stack is back to where the frame began; else what is left open.
  std::string UnbalancedStacks() const;

 private:
  struct Script {
    std::string function;
    std::string label;
    std::string scope;
    std::optional<float> number;
    std::optional<std::string> text;
  };
  struct SavedColour {
    imgui::ImGuiCol index;
    imgui::ImVec4 colour;
  };

  friend struct RecordingImGuiAccess;

  ImGuiCall& Record(std::string name, std::vector<std::string> args);
  std::optional<Script> TakeScript(std::string_view function, std::string_view label);
  bool Disabled() const;
  std::string IdScope() const;

  std::vector<ImGuiCall> calls_;
  std::vector<Script> scripts_;
  std::vector<PushedColour> pushed_colours_;
  std::set<std::string> closed_tree_nodes_;
  imgui::ImGuiStyle style_;
  imgui::ImVec4 colours_[imgui::ImGuiCol_COUNT];
  std::vector<SavedColour> colour_stack_;
  std::vector<float> rounding_stack_;
  std::vector<float> font_stack_;
  std::vector<bool> disabled_stack_;
  std::vector<std::string> id_stack_;
  int tree_depth_ = 0;
  int group_depth_ = 0;
  imgui::ImVec2 cursor_{8.0f, 8.0f};
  imgui::ImVec2 item_min_;
  imgui::ImVec2 item_max_;
};

// Shortest exact text of a float, as recorded in call arguments.
std::string FloatText(float value);

}  // namespace luxara::testing
