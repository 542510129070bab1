// Runs the game stand-in for luxara-sim: its frames (with progress on a terminal), the time the
// game's passes take, and the pictures of the last frame.
#pragma once

#include <cstdio>
#include <string>

#include "sim/game/game.h"
#include "tools/luxara-sim/frame_options.h"
#include "tools/luxara-sim/game_registry.h"

namespace luxara::sim_tool {

struct GameRun {
  const FrameOptions& frame;
  const GameOptions& game;
  uint32_t dxgi_color_space;
  float display_peak_nits;
  std::string out_dir;
};

// Loads the scene first, so that a bad scene file fails before anything is written. The
// pictures are "vanilla*.png" without the add-on, "frame*.png" with it. False (with a message on
// `err`) when anything failed; no picture is then left behind.
bool RunGame(const GameRun& run, std::FILE* out, std::FILE* err);

}  // namespace luxara::sim_tool
