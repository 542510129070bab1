// luxara-sim's options for the add-on's settings: values and the preset to set through the
// panel, and what to print. They are applied after the add-on is loaded, through the host
// interface only (the overlay, scripted input and the host's configuration).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace luxara::sim_tool {

// The presets the panel offers besides "Off".
inline constexpr int kPresetCount = 3;

struct SettingsOptions {
  // "--set Key=Value", in the order given.
  std::vector<std::pair<std::string, std::string>> sets;
  // "--preset N|off": 0 for "Off".
  std::optional<int> preset;
  bool print_settings = false;
  bool print_block = false;
};

struct SettingsOptionInfo {
  const char* name;
  const char* value_name;  // empty for a flag
  const char* help;
};

// The settings options, for the command line's table.
const std::vector<SettingsOptionInfo>& SettingsOptionInfos();

// Takes the value of option `name` into `options`. Returns an error text, or empty.
std::string ApplySettingsOption(SettingsOptions& options, const std::string& name,
                                const std::string& value);

}  // namespace luxara::sim_tool
