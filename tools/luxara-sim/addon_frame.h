// The game's frame with the add-on loaded, beside the game's own: the summary of what the add-on
// did to it, the "frame" pictures, compare.png and, when asked, the block last pushed.
#pragma once

#include <cstdio>

#include "sim/imgui/image.h"
#include "tools/luxara-sim/game_output.h"
#include "tools/luxara-sim/settings_options.h"

namespace luxara::sim_tool {

// With the add-on loaded: renders the game, prints the summary and the frame's figures, writes
// frame*.png and compare.png (the game's own frame, the mod's and the panel, drawn again over
// the running game, or `settings_panel` without one) and, with
// --print-block, the block. False (with a message on `err`) when anything failed.
bool RunGameWithAddon(const GameRun& run, const SettingsOptions& settings, GameOwnFrame& game_own,
                      const sim::imgui::Image& settings_panel, std::FILE* out, std::FILE* err);

}  // namespace luxara::sim_tool
