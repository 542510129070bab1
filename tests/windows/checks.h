// The two groups of checks the test program runs.
#pragma once

#include <string>

namespace luxara::windows_test {

// Loads the add-on from `addon_path` into this host program and checks attach, exports, the
// mod's handlers and detach. `game_key` is the registry key (under HKEY_CURRENT_USER) the game
// keeps its graphics options in.
void RunAddonChecks(const std::wstring& addon_path, const std::wstring& game_key);

// Loads the add-on from `addon_path` and drives it through a game's start on the fake device,
// which answers as Direct3D 12: which programs it swaps in, with what, and what it says. A build
// that `embeds_dxil` must swap the seven programs for DXIL; one without must swap nothing.
void RunReplacementChecks(const std::wstring& addon_path, bool embeds_dxil);

// Calls host/'s declarations straight into the MSVC-built host objects and ImGui table, and
// draws a text row of the framework's overlay through that table.
void RunMsvcAbiChecks();

// Loads and unloads the add-on many times and checks what the cycles leave behind.
void RunSoakChecks(const std::wstring& addon_path);

// Loads the add-on and prints what a recorded frame costs it, on one thread and on four; checks
// nothing.
void RunFrameMeasurement(const std::wstring& addon_path);

// Checks the platform layer's Windows calls directly.
void RunPlatformChecks();

// Checks the DXGI output query against stand-in COM objects.
void RunDisplayChecks();

}  // namespace luxara::windows_test
