// luxara-sim: loads the add-on into the simulation host, as the game's host would, and reports
// what it did.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "sim/host/sim_host.h"
#include "tools/luxara-sim/addon_frame.h"
#include "tools/luxara-sim/game_output.h"
#include "tools/luxara-sim/options.h"
#include "tools/luxara-sim/overlay_output.h"
#include "tools/luxara-sim/report.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The host's files in the output folder: the configuration the add-on stores its settings in,
// and the log.
struct HostFiles {
  std::string config;
  std::string log;
};

bool PrepareHost(const luxara::sim_tool::Options& options, HostFiles& files) {
  std::error_code error;
  std::filesystem::create_directories(options.out_dir, error);
  if (error) {
    std::fprintf(stderr, "luxara-sim: cannot create %s: %s\n", options.out_dir.c_str(),
                 error.message().c_str());
    return false;
  }
  files.config = (std::filesystem::path(options.out_dir) / "ReShade.ini").string();
  files.log = (std::filesystem::path(options.out_dir) / "luxara.log").string();
  luxara::sim::SetStderrLogLevel(options.stderr_log_level);
  if (!luxara::sim::SetLogPath(files.log)) {
    std::fprintf(stderr, "luxara-sim: cannot write %s\n", files.log.c_str());
    return false;
  }
  for (const std::string& problem : luxara::sim::SetConfigPath(files.config)) {
    std::fprintf(stderr, "luxara-sim: %s: %s\n", files.config.c_str(), problem.c_str());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  luxara::sim_tool::Options options;
  options.addon_path = LUXARA_DEFAULT_ADDON_PATH;
  const luxara::sim_tool::ParseResult parsed =
      luxara::sim_tool::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!parsed.ok || options.show_help) {
    if (!parsed.ok) {
      std::fprintf(stderr, "luxara-sim: %s\n", parsed.error.c_str());
    }
    std::fputs(luxara::sim_tool::Usage("luxara-sim").c_str(), parsed.ok ? stdout : stderr);
    return parsed.ok ? kExitOk : kExitUsage;
  }

  HostFiles files;
  if (!PrepareHost(options, files)) {
    return kExitFailed;
  }
  std::string registry_error;
  if (!luxara::sim_tool::PublishGameRegistry(options.game, options.out_dir, registry_error)) {
    std::fprintf(stderr, "luxara-sim: %s\n", registry_error.c_str());
    return kExitFailed;
  }
  const luxara::sim_tool::GameRun game_run{options.frame, options.game, options.display_color_space,
                                           options.display_peak_nits, options.out_dir};
  if (options.frame.no_addon) {
    return luxara::sim_tool::RunGameOwnFrame(game_run, stdout, stderr) ? kExitOk : kExitFailed;
  }
  // The game's own frame comes first, before the add-on is loaded, for the comparison.
  const bool game_frames = luxara::sim_tool::GameFramesRequested(options.frame);
  std::optional<luxara::sim_tool::GameOwnFrame> game_own;
  if (game_frames) {
    game_own = luxara::sim_tool::RunGameOwnFrame(game_run, stdout, stderr);
    if (!game_own) {
      return kExitFailed;
    }
  }
  luxara::sim_tool::PrepareOverlay();
  const luxara::sim::LoadOutcome load = luxara::sim::LoadAddon(options.addon_path);
  if (!load.loaded) {
    std::fprintf(stderr, "luxara-sim: cannot load %s: %s (see %s)\n", options.addon_path.c_str(),
                 load.error.c_str(), files.log.c_str());
    return kExitFailed;
  }
  luxara::sim_tool::PrintAttachReport(load.addon, stdout);
  luxara::sim::imgui::Image panel;
  bool panel_ok = luxara::sim_tool::RunSettingsPanel(
      options.settings, {options.display_color_space, options.display_peak_nits}, options.out_dir,
      stdout, stderr, panel);
  if (options.settings.print_block && !game_frames) {
    // The block reaches the host only as the root constants pushed before a replaced dispatch;
    // this run renders no game frame, so none was pushed.
    std::fputs("luxara-sim: --print-block: no game frame was rendered, so no block was pushed\n",
               stderr);
    panel_ok = false;
  }
  const bool game_ok =
      !game_frames || luxara::sim_tool::RunGameWithAddon(game_run, options.settings, *game_own,
                                                         panel, stdout, stderr);
  const luxara::sim::UnloadOutcome unload = luxara::sim::UnloadAddon(load.addon);
  luxara::sim_tool::PrintUnloadReport(unload, stdout);
  if (!luxara::sim::SaveConfig()) {
    std::fprintf(stderr, "luxara-sim: cannot write %s\n", files.config.c_str());
    return kExitFailed;
  }
  std::printf("log: %s\nconfiguration: %s\n", files.log.c_str(), files.config.c_str());
  return panel_ok && game_ok && unload.unloaded && unload.stale_event_callbacks == 0 &&
                 unload.stale_overlays == 0
             ? kExitOk
             : kExitFailed;
}
