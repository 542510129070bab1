// luxara-sim's command line. Options live in one table; each row parses its own value into
// Options, so a new option is one field and one row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/luxara-sim/frame_options.h"
#include "tools/luxara-sim/game_registry.h"
#include "tools/luxara-sim/settings_options.h"

namespace luxara::sim_tool {

struct Options {
  // Folder that receives the host configuration, the log and every picture of the run.
  std::string out_dir;
  // The add-on file to load; by default the one built with this tool.
  std::string addon_path;
  // Log lines of this level or more severe also go to stderr (1 error .. 4 debug, 0 none).
  int stderr_log_level = 2;
  bool show_help = false;
  // Check the options and values as a run would, and stop before anything is written.
  bool check_only = false;
  // The display the game presents to: its DXGI colour space (HDR10 by default; "sdr" makes the
  // game present SDR, which greys the panel) and the peak luminance it reports.
  uint32_t display_color_space = 12;
  float display_peak_nits = 1000.0f;
  // The game's own graphics options, as its registry holds them.
  GameOptions game;
  // Settings to apply through the panel and what to print about them.
  SettingsOptions settings;
  // The game's frames: add-on or not, how many, which scene, what size.
  FrameOptions frame;
};

struct ParseResult {
  bool ok = false;
  std::string error;
};

ParseResult ParseOptions(const std::vector<std::string>& arguments, Options& options);

// The usage text, one line per option.
std::string Usage(const std::string& program);
// Its first line, with a pointer to the rest, for a refused command line.
std::string UsageLine(const std::string& program);

}  // namespace luxara::sim_tool
