// luxara-sim: loads the add-on into the simulation host, as the game's host would, and reports
// what it did. Every option and value is checked before anything is written: a refused one
// leaves the output folder as it was.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "sim/game/scene.h"
#include "sim/host/sim_host.h"
#include "tools/luxara-sim/addon_frame.h"
#include "tools/luxara-sim/error_stream.h"
#include "tools/luxara-sim/game_output.h"
#include "tools/luxara-sim/options.h"
#include "tools/luxara-sim/overlay_output.h"
#include "tools/luxara-sim/report.h"
#include "tools/luxara-sim/settings_check.h"

namespace {

namespace fs = std::filesystem;
namespace tool = luxara::sim_tool;

// Scripts can tell the cases apart: 2 means the command line was refused, 1 that a check or the
// run itself failed.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The host's files in the output folder: the configuration the add-on stores its settings in,
// and the log.
struct HostFiles {
  std::string config;
  std::string log;
};

// Returns the usage exit code so that main can refuse in one return statement. It writes straight
// to stderr because main opens its error stream only after the checks. UsageLine brings its own
// line break, so the format ends without one.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "luxara-sim: %s\n%s", message.c_str(),
               tool::UsageLine("luxara-sim").c_str());
  return kExitUsage;
}

// What the options ask for that no run could give, found before anything is written.
std::string RefusedCombination(const tool::Options& options) {
  // Passing an error code keeps the filesystem queries from throwing. The code itself is not read:
  // a folder that cannot be examined passes here and is left to PrepareHost to report.
  std::error_code error;
  // A folder that does not exist yet is accepted, since PrepareHost creates it.
  if (fs::exists(options.out_dir, error) && !fs::is_directory(options.out_dir, error)) {
    return "--out: " + options.out_dir + " is not a folder";
  }
  if (!fs::is_regular_file(options.addon_path, error)) {
    return "--addon: " + options.addon_path + " is not a file";
  }
  if (options.settings.print_block && !tool::GameFramesRequested(options.frame)) {
    // The block reaches the host only as the root constants pushed before a replaced dispatch;
    // a run without a game frame pushes none.
    return "--print-block needs a game frame: add --frames N or --scene FILE";
  }
  // An empty text means nothing was refused; main tests for that.
  return {};
}

// An absent or unreadable file gives nullopt and an empty file an empty string, a difference
// PrintConfigurationLine relies on. Binary mode keeps the text byte for byte, so two readings
// compare exactly.
std::optional<std::string> FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The steps are ordered: the folder comes first because both files live in it, and the log path is
// set before the configuration is read, so the host has a log for the problems it finds there.
// `files` is complete only when this returns true.
bool PrepareHost(const tool::Options& options, HostFiles& files, std::FILE* err) {
  std::error_code error;
  fs::create_directories(options.out_dir, error);
  if (error) {
    std::fprintf(err, "luxara-sim: cannot create %s: %s\n", options.out_dir.c_str(),
                 error.message().c_str());
    return false;
  }
  files.config = (fs::path(options.out_dir) / "ReShade.ini").string();
  files.log = (fs::path(options.out_dir) / "luxara.log").string();
  if (!luxara::sim::SetLogPath(files.log)) {
    std::fprintf(err, "luxara-sim: cannot write %s\n", files.log.c_str());
    return false;
  }
  const std::vector<std::string> problems = luxara::sim::SetConfigPath(files.config);
  // The host logs them as warnings, which reach stderr by themselves from --log-level 2 on.
  for (size_t i = 0; options.stderr_log_level < 2 && i < problems.size(); ++i) {
    std::fprintf(stderr, "luxara-sim: %s: %s\n", files.config.c_str(), problems[i].c_str());
  }
  return true;
}

// Names the configuration only when this run wrote it.
void PrintConfigurationLine(const std::string& path, const std::optional<std::string>& before) {
  // Compares contents, not times: a run that saves the same bytes again counts as unchanged. A
  // file that did not exist before differs from nullopt and so counts as written.
  const std::optional<std::string> after = FileText(path);
  if (after && after != before) {
    std::printf("configuration: %s\n", path.c_str());
  } else if (after) {
    std::printf("configuration: %s (unchanged)\n", path.c_str());
  } else {
    std::printf("configuration: none written (no setting was changed)\n");
  }
}

// Once the add-on is loaded, a failing panel or game frame does not end the run: the add-on is
// still unloaded and the configuration saved, and the failures are gathered into the exit code at
// the end.
int RunWithAddon(const tool::Options& options, const tool::GameRun& game_run,
                 const HostFiles& files, std::FILE* err) {
  // The game's own frame comes first, before the add-on is loaded, for the comparison.
  const bool game_frames = tool::GameFramesRequested(options.frame);
  // Stays empty when no game frames were asked for. With game frames it holds a value from here
  // on, because a failure returns at once.
  std::optional<tool::GameOwnFrame> game_own;
  if (game_frames) {
    game_own = tool::RunGameOwnFrame(game_run, stdout, err);
    if (!game_own) {
      return kExitFailed;
    }
  }
  // Read before the add-on is loaded, so that whatever the add-on changes in it shows up as a
  // difference at the end.
  const std::optional<std::string> config_before = FileText(files.config);
  tool::PrepareOverlay();
  const luxara::sim::LoadOutcome load = luxara::sim::LoadAddon(options.addon_path);
  if (!load.loaded) {
    std::fprintf(err, "luxara-sim: cannot load %s: %s (see %s)\n", options.addon_path.c_str(),
                 load.error.c_str(), files.log.c_str());
    return kExitFailed;
  }
  tool::PrintAttachReport(load.addon, stdout);
  luxara::sim::imgui::Image panel;
  const bool panel_ok = tool::RunSettingsPanel(
      options.settings, {options.display_color_space, options.display_peak_nits}, options.out_dir,
      stdout, err, panel);
  // The short circuit matters: without game frames the right side is not evaluated, so the empty
  // `game_own` is not dereferenced and the game counts as fine.
  const bool game_ok = !game_frames || tool::RunGameWithAddon(game_run, options.settings, *game_own,
                                                              panel, stdout, err);
  const luxara::sim::UnloadOutcome unload = luxara::sim::UnloadAddon(load.addon);
  tool::PrintUnloadReport(unload, stdout);
  // Has to precede PrintConfigurationLine, which reads the file back from disk.
  if (!luxara::sim::SaveConfig()) {
    std::fprintf(err, "luxara-sim: cannot write %s\n", files.config.c_str());
    return kExitFailed;
  }
  std::printf("log: %s\n", files.log.c_str());
  PrintConfigurationLine(files.config, config_before);
  // Callbacks or overlays left registered after the unload fail the run even when the unload
  // itself succeeded.
  return panel_ok && game_ok && unload.unloaded && unload.stale_event_callbacks == 0 &&
                 unload.stale_overlays == 0
             ? kExitOk
             : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  tool::Options options;
  // Set before parsing, so that --addon can replace it.
  options.addon_path = LUXARA_DEFAULT_ADDON_PATH;
  const tool::ParseResult parsed =
      tool::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!parsed.ok) {
    return Refuse(parsed.error);
  }
  if (options.show_help) {
    std::fputs(tool::Usage("luxara-sim").c_str(), stdout);
    return kExitOk;
  }
  if (const std::string refused = RefusedCombination(options); !refused.empty()) {
    return Refuse(refused);
  }
  // Lives in main because GameRun keeps only a pointer to it; it must outlast the runs below.
  std::optional<luxara::sim::game::SceneImage> scene;
  if (!options.frame.scene.empty()) {
    std::string error;
    // Loaded ahead of PrepareHost, so a picture that cannot be used is refused like a bad option,
    // with the output folder untouched.
    scene = tool::LoadFittedScene(options.frame, stdout, error);
    if (!scene) {
      return Refuse("--scene " + error);
    }
  }
  // Comes before CheckSettings so that the chosen level already applies to what is logged during
  // the check.
  luxara::sim::SetStderrLogLevel(options.stderr_log_level);
  switch (tool::CheckSettings(options, stderr)) {
    case tool::SettingsCheck::kAccepted:
      break;
    case tool::SettingsCheck::kRefused:
      std::fputs(tool::UsageLine("luxara-sim").c_str(), stderr);
      return kExitUsage;
    case tool::SettingsCheck::kFailed:
      return kExitFailed;
  }
  // The last point before anything is written; a new check belongs above it, or --check would
  // accept what a run refuses.
  if (options.check_only) {
    std::puts("luxara-sim: every option and value is accepted");
    return kExitOk;
  }

  std::FILE* err = tool::OpenErrorStream(options.stderr_log_level);
  HostFiles files;
  if (!PrepareHost(options, files, err)) {
    return kExitFailed;
  }
  std::string registry_error;
  // Takes the output folder, which PrepareHost has created by now.
  if (!tool::PublishGameRegistry(options.game, options.out_dir, registry_error)) {
    std::fprintf(err, "luxara-sim: %s\n", registry_error.c_str());
    return kExitFailed;
  }
  // The scene pointer is null when no --scene was given.
  const tool::GameRun game_run{options.frame,
                               options.game,
                               options.display_color_space,
                               options.display_peak_nits,
                               options.out_dir,
                               scene ? &*scene : nullptr};
  // The host files are prepared in this case too, but the settings panel is not run and no
  // configuration line is printed.
  if (options.frame.no_addon) {
    return tool::RunGameOwnFrame(game_run, stdout, err) ? kExitOk : kExitFailed;
  }
  return RunWithAddon(options, game_run, files, err);
}
