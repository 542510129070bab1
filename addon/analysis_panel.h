// The panel's "HDR Analysis" section: the view selector and the last frame's figures, with the
// luminance histogram and the heat map's legend drawn with the host's ImGui table.
#pragma once

#include <vector>

#include "utils/settings.h"

namespace luxara::starbolt::analysis {

inline constexpr const char* kAnalysisSection = "HDR Analysis";

// The section's rows, in drawing order.
std::vector<utils::settings::Setting> MakeAnalysisRows();

}  // namespace luxara::starbolt::analysis
