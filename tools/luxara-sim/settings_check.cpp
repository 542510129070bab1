/*
 * Runs the settings through the add-on's panel once in a throwaway host and reduces the outcome to
 * accepted, refused or failed. The order is fixed: scratch folder, host paths, overlay, add-on,
 * panel, and then the unload before the host is reset. The host is global state shared with the
 * run that follows, so each path that began to set it up also resets it.
 */
#include "tools/luxara-sim/settings_check.h"

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "sim/host/sim_host.h"
#include "tools/luxara-sim/game_registry.h"
#include "tools/luxara-sim/overlay_output.h"

namespace luxara::sim_tool {
namespace {

namespace fs = std::filesystem;

constexpr char kConfigName[] = "ReShade.ini";

// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    // mkdtemp replaces the six X in place, so the pattern has to be a mutable string. On failure
    // path_ stays empty, which the caller tests and the destructor takes as nothing to remove.
    std::string pattern = (fs::temp_directory_path(error) / "luxara-sim-check.XXXXXX").string();
    if (!error && mkdtemp(pattern.data()) != nullptr) {
      path_ = pattern;
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (!path_.empty()) {
      fs::remove_all(path_, ignored);
    }
  }
  // A copy would remove the folder while the other object still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The host set up in `scratch`, with the user's configuration copied in when there is one, and
// nothing echoed to stderr: the run proper reports what the host logs.
bool PrepareScratchHost(const Options& options, const fs::path& scratch, std::FILE* err) {
  std::error_code ignored;
  const fs::path config = fs::path(options.out_dir) / kConfigName;
  if (fs::is_regular_file(config, ignored)) {
    fs::copy_file(config, scratch / kConfigName, ignored);
  }
  sim::SetStderrLogLevel(0);
  sim::SetConfigPath((scratch / kConfigName).string());
  std::string error;
  // The || stops at a failed log, leaving `error` empty; that is how the message below tells the
  // two failures apart.
  if (!sim::SetLogPath((scratch / "luxara.log").string()) ||
      !PublishGameRegistry(options.game, scratch.string(), error)) {
    std::fprintf(err, "luxara-sim: cannot check the settings: %s\n",
                 error.empty() ? "no log in a temporary folder" : error.c_str());
    return false;
  }
  return true;
}

// Also needed after a failed preparation, which may already have changed the log level and the
// paths.
void ForgetScratchHost(const Options& options) {
  sim::ResetHost();
  sim::SetLogPath("");
  sim::SetConfigPath("");
  sim::SetStderrLogLevel(options.stderr_log_level);
}

}  // namespace

SettingsCheck CheckSettings(const Options& options, std::FILE* err) {
  // "--preset off" is stored as 0 in a set optional, so it still counts as something to check.
  if (options.settings.sets.empty() && !options.settings.preset) {
    return SettingsCheck::kAccepted;
  }
  // Declared ahead of all that uses the folder, so it is removed only at return, after
  // ForgetScratchHost.
  const ScratchFolder scratch;
  if (scratch.path().empty()) {
    std::fprintf(err, "luxara-sim: cannot check the settings: no temporary folder\n");
    return SettingsCheck::kFailed;
  }
  if (!PrepareScratchHost(options, scratch.path(), err)) {
    ForgetScratchHost(options);
    return SettingsCheck::kFailed;
  }
  PrepareOverlay();
  const sim::LoadOutcome load = sim::LoadAddon(options.addon_path);
  if (!load.loaded) {
    std::fprintf(err, "luxara-sim: cannot load %s: %s\n", options.addon_path.c_str(),
                 load.error.c_str());
    ForgetScratchHost(options);
    return SettingsCheck::kFailed;
  }
  const bool accepted = TrySettingsInPanel(
      options.settings, {options.display_color_space, options.display_peak_nits}, err);
  sim::UnloadAddon(load.addon);
  ForgetScratchHost(options);
  return accepted ? SettingsCheck::kAccepted : SettingsCheck::kRefused;
}

}  // namespace luxara::sim_tool
