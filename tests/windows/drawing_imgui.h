// An ImGui function table for the Windows test host: every function does the least a real ImGui
// would (sections open, widgets unchanged, text measured by character count) and the table
// keeps what an overlay frame drew, so a check can read the panel without a real ImGui.
#pragma once

#include <string>
#include <vector>

#include "host/imgui.h"

namespace luxara::windows_test {

struct DrawnSlider {
  std::string label;
  bool disabled;
};

struct DrawnFrame {
  std::vector<std::string> texts;  // AddText, Text, TextUnformatted, ..., in drawing order
  std::vector<DrawnSlider> sliders;
  int open_disabled_blocks = 0;  // left open at the end of the frame; 0 when balanced
};

// The table (ImGui version 19250) and the frame it is drawing; ClearFrame starts a new one.
const imgui::FunctionTable& DrawingImGuiTable();
const DrawnFrame& CurrentFrame();
void ClearFrame();

}  // namespace luxara::windows_test
