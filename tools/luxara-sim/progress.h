// Signs of life during luxara-sim's long steps (loading a scene, starting the game, each frame,
// writing the pictures), on stderr: on a terminal one line that rewrites itself, elsewhere (a
// pipe, a log file) one line per step as it begins.
#pragma once

#include <string>

namespace luxara::sim_tool {

void ShowStep(const std::string& what);
// Clears the terminal's step line once the steps are over; nothing elsewhere.
void EndSteps();

}  // namespace luxara::sim_tool
