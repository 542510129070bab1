/*
 * Parses the settings options one at a time into SettingsOptions and supplies their help entries.
 * Each parser returns an error text, empty on success, and stores a value only once it has been
 * accepted, so a refused one leaves the options as they were.
 */
#include "tools/luxara-sim/settings_options.h"

#include <charconv>

namespace luxara::sim_tool {

// The help text below names the range the messages give.
static_assert(kPresetCount == 3, "the --preset help says 1 to 3");

const std::vector<SettingsOptionInfo>& SettingsOptionInfos() {
  static const std::vector<SettingsOptionInfo> infos = {
      {"--set", "KEY=VALUE",
       "set a setting through the panel before the run (repeatable; the key as --print-settings "
       "lists it)"},
      {"--preset", "N|off", "select preset N (1 to 3) or off in the panel before the --set values"},
      {"--print-settings", "", "print every setting's key, caption and value as the panel shows"},
      {"--print-block", "", "print the 21 floats of the block last pushed to the GPU programs"},
  };
  return infos;
}

namespace {

std::string ParseSet(const std::string& value, SettingsOptions& options) {
  // The first '=' splits, so a value may hold more of them: "A=b=c" gives key "A" and value "b=c".
  // "A=" is taken with an empty value, "=b" is refused.
  const size_t equals = value.find('=');
  if (equals == std::string::npos || equals == 0) {
    return "--set takes KEY=VALUE, not \"" + value + "\"";
  }
  options.sets.emplace_back(value.substr(0, equals), value.substr(equals + 1));
  return {};
}

std::string ParsePreset(const std::string& value, SettingsOptions& options) {
  if (value == "off") {
    // 0 means "Off" was asked for; an unset optional means no --preset was given.
    options.preset = 0;
    return {};
  }
  int preset = 0;
  // from_chars stops at the first character that is no digit and still reports success, so `end`
  // must be compared too: "2x" parses as 2 but is refused. "0" and "4" parse fully and fail the
  // range.
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), preset);
  if (error != std::errc() || end != value.data() + value.size() || preset < 1 ||
      preset > kPresetCount) {
    return "--preset takes a preset number from 1 to " + std::to_string(kPresetCount) +
           " or \"off\", not \"" + value + "\"";
  }
  options.preset = preset;
  return {};
}

}  // namespace

std::string ApplySettingsOption(SettingsOptions& options, const std::string& name,
                                const std::string& value) {
  if (name == "--set")
    return ParseSet(value, options);
  if (name == "--preset")
    return ParsePreset(value, options);
  if (name == "--print-settings") {
    options.print_settings = true;
    return {};
  }
  if (name == "--print-block") {
    options.print_block = true;
    return {};
  }
  return "unknown option \"" + name + "\"";
}

}  // namespace luxara::sim_tool
