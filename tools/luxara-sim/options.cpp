/*
 * Turns the argument list into Options through one table of rows. ParseOptions splits each
 * argument into name and value, finds the row by its exact name and lets the row's function check
 * the value and store it; Usage prints the same rows, so parsing and help cannot disagree on which
 * options exist. Values go straight into the caller's Options in command-line order, so those
 * before a refused argument stay stored. Checks that need several options together are left to the
 * caller, except that --out must be present.
 */
#include "tools/luxara-sim/options.h"

#include <charconv>
#include <cmath>
#include <functional>

#include "sim/device/display.h"

namespace luxara::sim_tool {

namespace {

// The texts are borrowed pointers. Those taken from SettingsOptionInfos must therefore live as
// long as the table, which is kept until the program ends.
struct OptionRow {
  // Includes the leading dashes, as FindRow compares it with the argument up to any equals sign.
  const char* name;
  // Empty for a flag.
  const char* value_name;
  const char* help;
  // Returns an error text, or empty when the value was taken.
  std::function<std::string(Options&, const std::string&)> apply;
};

// Accepts only a whole number with nothing around it: "3" is taken, while "3x" stops before the
// end of the text, an empty text fails to parse, and "-1" and "5" are out of range. `level`
// changes only on success.
std::string ParseLevel(const std::string& text, int& level) {
  int parsed = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < 0 || parsed > 4) {
    return "--log-level takes a number from 0 to 4, not \"" + text + "\"";
  }
  level = parsed;
  return {};
}

// Leaves `color_space` as it was when the name is unknown.
std::string ParseDisplay(const std::string& text, uint32_t& color_space) {
  const std::optional<uint32_t> parsed = sim::DisplayColorSpaceByName(text);
  if (!parsed) {
    return "--display takes hdr10, scrgb or sdr, not \"" + text + "\"";
  }
  color_space = *parsed;
  return {};
}

// The option's name is passed in because two rows share this parser and the message must name the
// right one. from_chars also reads "inf" and "nan"; NaN would slip through both range comparisons,
// hence the isfinite test. "1e3" gives 1000, "10000" is still accepted and "0" is refused.
std::string ParseNits(const std::string& option, const std::string& text, float& nits) {
  float parsed = 0.0f;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed) ||
      parsed <= 0.0f || parsed > 10000.0f) {
    return option + " takes nits above 0 and up to 10000, not \"" + text + "\"";
  }
  nits = parsed;
  return {};
}

// Clears one switch per call and leaves the others alone, so repeated options add up: bloom and
// then vignette turns both off.
std::string ParseGameEffectOff(const std::string& text, GameOptions& game) {
  if (text == "bloom") {
    game.bloom = false;
  } else if (text == "chromatic-aberration") {
    game.chromatic_aberration = false;
  } else if (text == "vignette") {
    game.vignette = false;
  } else if (text == "lens-flare") {
    game.lens_flare = false;
  } else {
    return "--game-effect-off takes bloom, chromatic-aberration, vignette or lens-flare, not \"" +
           text + "\"";
  }
  return {};
}

// Appends the settings options (settings_options.h) to `rows`.
std::vector<OptionRow> WithSettingsRows(std::vector<OptionRow> rows) {
  for (const SettingsOptionInfo& info : SettingsOptionInfos()) {
    // Each row's function keeps its own copy of the name, since it runs long after this loop. The
    // name tells ApplySettingsOption which setting is meant.
    const std::string name = info.name;
    rows.push_back(
        {info.name, info.value_name, info.help, [name](Options& o, const std::string& v) {
           return ApplySettingsOption(o.settings, name, v);
         }});
  }
  return rows;
}

// Built on the first call and then kept unchanged, so the row pointers FindRow hands out stay
// valid. Row order is the order of the help text, with the settings options after the ones written
// here.
const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> rows = WithSettingsRows({
      {"--out", "DIR", "write the configuration, the log and the results into DIR (required)",
       [](Options& o, const std::string& v) {
         // Stored unchecked; whether the path can be used as a folder is tested by main.
         o.out_dir = v;
         return std::string();
       }},
      {"--addon", "PATH", "load this add-on file instead of the one built with this tool",
       [](Options& o, const std::string& v) {
         o.addon_path = v;
         return std::string();
       }},
      {"--display", "hdr10|scrgb|sdr",
       "the colour space the game presents in and the display runs in (default hdr10)",
       [](Options& o, const std::string& v) { return ParseDisplay(v, o.display_color_space); }},
      {"--display-peak", "NITS", "the peak luminance the display reports (default 1000)",
       [](Options& o, const std::string& v) {
         return ParseNits("--display-peak", v, o.display_peak_nits);
       }},
      {"--game-peak", "NITS", "the Peak Brightness set in the game's own HDR menu (default 1000)",
       [](Options& o, const std::string& v) {
         return ParseNits("--game-peak", v, o.game.menu_peak_nits);
       }},
      {"--game-effect-off", "EFFECT",
       "switch one of the game's own effects off: bloom, chromatic-aberration, vignette or "
       "lens-flare (repeatable)",
       [](Options& o, const std::string& v) { return ParseGameEffectOff(v, o.game); }},
      {"--no-back-buffer-uav", "",
       "make the swap chain's back buffers as Direct3D 12 makes them, without unordered access: "
       "the game copies its frame into them",
       [](Options& o, const std::string&) {
         o.frame.back_buffer_unordered_access = false;
         return std::string();
       }},
      {"--no-addon", "", "render the game's own frame, without loading the add-on",
       [](Options& o, const std::string&) {
         o.frame.no_addon = true;
         return std::string();
       }},
      {"--frames", "N",
       "render N frames of the game (without it, the game renders only with --no-addon or --scene)",
       [](Options& o, const std::string& v) { return ParseFrames(v, o.frame.frames); }},
      {"--scene", "FILE[:PART]",
       "render this picture (.exr, .hdr, or .png taken as sRGB) as the scene, fitted into the "
       "frame with black bars; PART picks a part of a multi-part .exr by name or number",
       [](Options& o, const std::string& v) {
         // Kept as typed, with any part suffix; main hands it to LoadFittedScene, which reports
         // what is wrong with it.
         o.frame.scene = v;
         return std::string();
       }},
      {"--size", "WxH", "the game's frame size (default 1920x1080)",
       [](Options& o, const std::string& v) {
         return ParseSize(v, o.frame.width, o.frame.height);
       }},
      {"--lut-builder", "base|blend1..blend4",
       "which of the game's LUT builders runs (default blend2)",
       [](Options& o, const std::string& v) { return ParseLutBuilder(v, o.frame.lut_builder); }},
      {"--lut-weights", "A,B,C,D",
       "the builder's weights of its grading LUTs (default 0.3,0.6,0,0)",
       [](Options& o, const std::string& v) { return ParseLutWeights(v, o.frame.lut_weights); }},
      {"--log-level", "N",
       "also print log lines of level N or more severe to stderr (1 error .. 4 debug, 0 none; "
       "default 2)",
       [](Options& o, const std::string& v) { return ParseLevel(v, o.stderr_log_level); }},
      {"--check", "", "check every option and value as a run would, then stop: nothing is written",
       [](Options& o, const std::string&) {
         // Only recorded here. Main acts on it after the whole line is parsed, so its position
         // among the options does not matter.
         o.check_only = true;
         return std::string();
       }},
      {"--help", "", "show this text",
       [](Options& o, const std::string&) {
         o.show_help = true;
         return std::string();
       }},
  });
  return rows;
}

// Needs the full name: a shortened "--disp" finds nothing and gives null. If two rows had the same
// name, the first would win.
const OptionRow* FindRow(const std::string& name) {
  for (const OptionRow& row : OptionTable()) {
    if (name == row.name) {
      return &row;
    }
  }
  return nullptr;
}

}  // namespace

ParseResult ParseOptions(const std::vector<std::string>& arguments, Options& options) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    // "--name=value" and "--name value" are the same.
    std::string name = arguments[i];
    std::string value;
    bool has_value = false;
    // Splits at the first equals sign only, so "--set=key=value" gives the name "--set" and the
    // value "key=value". An argument without leading dashes is left whole and ends up reported as
    // unknown.
    if (const size_t equals = name.find('=');
        name.rfind("--", 0) == 0 && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
      has_value = true;
    }
    const OptionRow* row = FindRow(name);
    if (row == nullptr) {
      return {false, "unknown option \"" + arguments[i] + "\""};
    }
    const bool takes_value = row->value_name[0] != '\0';
    if (takes_value && !has_value) {
      if (i + 1 == arguments.size()) {
        return {false, name + " needs a value (" + row->value_name + ")"};
      }
      // Takes the next argument as it stands, even one that starts with a dash, and moves `i` past
      // it so that it is not read as an option.
      value = arguments[++i];
    } else if (!takes_value && has_value) {
      // Reached by a flag written with a value, such as "--check=1".
      return {false, name + " takes no value"};
    }
    if (std::string error = row->apply(options, value); !error.empty()) {
      return {false, error};
    }
  }
  // Tested after the loop because --out may come anywhere on the line. --help lifts this
  // requirement, yet the other arguments must still parse.
  if (!options.show_help && options.out_dir.empty()) {
    return {false, "--out DIR is required"};
  }
  return {true, {}};
}

// Ends with a line break, which callers count on when they print it after a message.
std::string UsageLine(const std::string& program) {
  return "usage: " + program + " --out DIR [options] (" + program + " --help lists them)\n";
}

std::string Usage(const std::string& program) {
  std::string text = "usage: " + program + " --out DIR [options]\n";
  for (const OptionRow& row : OptionTable()) {
    std::string left = std::string("  ") + row.name;
    if (row.value_name[0] != '\0') {
      left += std::string(" ") + row.value_name;
    }
    // Pads the left column to 20 characters, or to two spaces past a longer entry. "  --out DIR"
    // has 11 characters and grows to 20; "  --display hdr10|scrgb|sdr" has 27 and grows to 29, so
    // its help starts further right.
    left.resize(std::max<size_t>(left.size() + 2, 20), ' ');
    text += left + row.help + "\n";
  }
  return text;
}

}  // namespace luxara::sim_tool
