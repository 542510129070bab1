// compare.png: the game's own frame and the frame with the add-on side by side (their SDR
// previews, each with a caption above it) and the settings panel as drawn, on the right.
#pragma once

#include <string>

#include "sim/game/game.h"
#include "sim/imgui/image.h"
#include "tools/luxara-sim/pictures.h"

namespace luxara::sim_tool {

// The two frames must have the same size. False (with `error`) when it cannot be written; no
// partial picture is then left.
bool WriteComparePng(const sim::game::PresentedFrame& game_frame,
                     const sim::game::PresentedFrame& mod_frame, PreviewDisplay display,
                     const sim::imgui::Image& panel, const std::string& path, std::string& error);

}  // namespace luxara::sim_tool
