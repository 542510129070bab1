// What luxara-sim prints of the add-on's work on the game's frame, as the simulated device saw
// it: the programs it replaced, the layout it extended, the root constants it pushed, and the
// last block pushed by field name.
#pragma once

#include <cstdio>

#include "tools/luxara-sim/game_output.h"

namespace luxara::sim_tool {

// Programs replaced (by name and hash), layouts extended and constants pushed per frame.
void PrintInjectionSummary(const GameResult& result, std::FILE* out);

// The values of the last push of the last frame, one line per field of the injected block.
// False, with a message on `err`, when the frame received no root constants.
bool PrintPushedBlock(const GameResult& result, std::FILE* out, std::FILE* err);

}  // namespace luxara::sim_tool
