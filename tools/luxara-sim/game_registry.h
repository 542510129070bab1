// The game's own graphics options as luxara-sim's simulated game keeps them in the registry: its
// three post effects and the peak brightness of its HDR menu. The add-on reads them once a
// second to grey out effects the game has off and to show what the game's HDR menu gives.
#pragma once

#include <string>

namespace luxara::sim_tool {

struct GameOptions {
  bool bloom = true;
  bool chromatic_aberration = true;
  bool vignette = true;
  // The lens flare is no option of the game's menu and has no registry value; only the command
  // line turns it off.
  bool lens_flare = true;
  // The Peak Brightness of the game's HDR menu, in nits.
  float menu_peak_nits = 1000.0f;
};

// Writes the options to `out_dir`/registry.txt and points the add-on at it. Must run before the
// add-on is loaded. False, with `error` set, when the file cannot be written.
bool PublishGameRegistry(const GameOptions& options, const std::string& out_dir,
                         std::string& error);

}  // namespace luxara::sim_tool
