// A row of equal segments, one per caption, of which exactly one is selected: a compact choice
// for integer and boolean rows and for the preset selector.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/imgui.h"

namespace luxara::utils::settings {

// Draws the control for `*value` (an index into `captions`) followed by the visible part of
// `label` (up to "##"). A click selects the segment under the mouse; while focused, the left and
// right arrows (and the gamepad d-pad) step the value. With `wrap` captions wrap onto several
// lines. True when `*value` changed.
bool SegmentedControl(const imgui::FunctionTable& ui, const char* label, int32_t* value,
                      std::span<const std::string> captions, bool wrap);

// Splits `caption` into lines no wider than `width`: breaks at line feeds, and between words
// (separated by spaces or tabs) where a line would grow too wide. A word wider than `width`
// keeps a line of its own.
std::vector<std::string_view> WrapCaption(const imgui::FunctionTable& ui, std::string_view caption,
                                          float width);

}  // namespace luxara::utils::settings
