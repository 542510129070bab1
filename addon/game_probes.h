// What the mod learns from outside its own settings and shows to the user: whether the game
// outputs HDR, which of the game's post effects its menu has switched on, and the peak
// brightness chosen in the game's HDR menu (both read from the game's registry key), plus the
// one-time Peak Brightness default taken from the display.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "host/api.h"
#include "host/imgui.h"

namespace luxara::starbolt {

// The game's menu options. A value the game has not written counts as on. The present thread
// writes them and the overlay reads them; each is one aligned store, so no lock is taken.
extern std::atomic<bool> gameBloomOn;
extern std::atomic<bool> gameChromaticAberrationOn;
extern std::atomic<bool> gameVignetteOn;

// The game's HDR menu, in nits: its Peak Brightness, what the game really reaches (80 % of it)
// and its paper white at that output peak, rounded. 0 until the game has written its peak once.
extern std::atomic<float> gameMenuPeakNits;
extern std::atomic<float> gamePeakOutputNits;
extern std::atomic<float> gamePaperWhiteNits;

// The registry key of the game's graphics options, under HKEY_CURRENT_USER.
inline constexpr wchar_t kGameGraphicsKey[] =
    L"Software\\Corvane Studios\\Starbolt - Hollow Orbit\\Graphics";

// The steady clock the probe's once-a-second throttle reads, in nanoseconds.
using SteadyClock = int64_t (*)();

// Reads the game's options from its registry key into the values above, at most once a second
// by `clock`. A missing "HDRMaxNits" leaves the three nits values as they are; the same value
// read again recomputes nothing. Safe to run from any thread: a run that finds another one under
// way returns at once, as it would inside the throttle's second.
class GameSettingsProbe {
 public:
  explicit GameSettingsProbe(SteadyClock clock);
  void Run();

 private:
  SteadyClock clock_;
  // Guards the probe's own state below; the values it publishes are atomics of their own.
  std::mutex mutex_;
  bool probed_ = false;
  int64_t last_probe_ns_ = 0;
  float last_menu_peak_nits_ = -1.0f;
};

// Handler of reshade_present: runs the process's one probe on the system's steady clock. Its
// state outlives detach, so the throttle also holds across a re-attach.
void ProbeGameSettings(reshade::api::effect_runtime* runtime);

// on_draw of the "Output Mode" row: a two-segment SDR / HDR indicator drawn with `ui`. Never
// changes a value.
bool DrawOutputModeRow(const imgui::FunctionTable& ui);

// on_draw of the "Game HDR Menu" row: three read-only boxes with the game's menu values.
bool DrawGameHdrMenuPanel(const imgui::FunctionTable& ui);

// Makes the Peak Brightness row resettable to the display's peak (rounded to whole nits and kept
// within the row's range), or to 1000 nits when the display reports no usable peak. The current
// value is left as it is. False when the row does not exist.
bool SetPeakBrightnessDefault(reshade::api::swapchain* swapchain);

// Handler of init_swapchain: SetPeakBrightnessDefault until it has once succeeded in this
// process; later swap chains change nothing.
void OnInitSwapchain(reshade::api::swapchain* swapchain, bool resize);

}  // namespace luxara::starbolt
