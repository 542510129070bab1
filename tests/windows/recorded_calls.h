// The MinGW side of the recorder: every call the add-on made into the MSVC-built host objects
// and ImGui table, in order, and what the checks read from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace luxara::windows_test {

struct RecordedCall {
  std::string name;  // "swapchain::get_color_space", or the ImGui entry ("PushStyleColor2")
  int count = 0;     // a count, index, flag word or colour the entry was given
  std::string text;  // a caption, label or formatted text
  std::vector<float> numbers;
};

const std::vector<RecordedCall>& Calls();
void ClearCalls();

// The names of the calls, in order; with `prefix`, only those starting with it.
std::vector<std::string> CallNames(std::string_view prefix = {});
std::vector<const RecordedCall*> CallsNamed(std::string_view name);

// Every text the overlay drew (text entries, draw-list text, labels of buttons, tree nodes and
// text inputs), in drawing order.
std::vector<std::string> DrawnTexts();
// Whether the slider whose label starts with `label` was drawn inside a disabled block; -1 when
// no such slider was drawn.
int SliderDisabled(std::string_view label);
// Empty when every Push* was matched by its Pop* and every Begin* by its End*, in order, and no
// entry the add-on has no use for was called; else what went wrong.
std::string StackFaults();

}  // namespace luxara::windows_test
