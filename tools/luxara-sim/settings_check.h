// Checks the --preset and --set values before the run writes anything: the add-on is loaded
// into a scratch host (a copy of the user's configuration, a log and the game's registry in a
// temporary folder of their own), the values are applied through its panel exactly as the run
// will apply them, and the add-on is unloaded again. The output folder is not touched.
#pragma once

#include <cstdio>

#include "tools/luxara-sim/options.h"

namespace luxara::sim_tool {

enum class SettingsCheck {
  kAccepted,
  // A value the panel does not take (the reasons are on `err`).
  kRefused,
  // The check itself could not run: no temporary folder, or the add-on did not load.
  kFailed,
};

SettingsCheck CheckSettings(const Options& options, std::FILE* err);

}  // namespace luxara::sim_tool
