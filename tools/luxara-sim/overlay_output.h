// The settings panel in luxara-sim: the host's overlay window with the add-on's panel in it, the
// --preset and --set values applied through it with scripted input, the rows printed, and the
// panel written to overlay.png in the output folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/game/game.h"
#include "sim/imgui/image.h"
#include "tools/luxara-sim/settings_options.h"

namespace luxara::sim_tool {

// Plugs the host's ImGui table in. Must run before the add-on is loaded: it takes the table at
// attach.
void PrepareOverlay();

// The display the game presents to while the panel is shown.
struct GameDisplay {
  uint32_t dxgi_color_space;
  float peak_nits;
};

// With the add-on loaded: opens the overlay, applies the preset and the values, prints the rows
// when asked, and writes `out_dir`/overlay.png. Problems go to `err`; false when any value could
// not be set or the picture not written. The add-on stores the values in the host
// configuration itself, as the panel saves after a change. `picture` receives the panel as
// drawn (left empty without a panel).
bool RunSettingsPanel(const SettingsOptions& options, const GameDisplay& display,
                      const std::string& out_dir, std::FILE* out, std::FILE* err,
                      sim::imgui::Image& picture);

// With the add-on loaded: applies the preset and the values through the panel as
// RunSettingsPanel does, without printing or writing anything. False, with the reasons on
// `err`, when any could not be set.
bool TrySettingsInPanel(const SettingsOptions& options, const GameDisplay& display, std::FILE* err);

// With the add-on loaded and the game running: the panel again, every section open (the HDR
// Analysis section starts closed), drawn between frames of the game until the analysis shows
// the figures of a frame, and written over `out_dir`/overlay.png. Without a panel nothing is
// drawn and `picture` is left as it was. False (with a message on `err`) when a frame or the
// picture failed.
bool RunPanelOverGame(sim::game::Game& game, const std::string& out_dir, std::FILE* out,
                      std::FILE* err, sim::imgui::Image& picture);

}  // namespace luxara::sim_tool
