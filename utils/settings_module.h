// State of the settings module shared by its files: what Use attached, the callbacks of preset
// changes and the current preset. Written at attach and detach on the loader thread; read by the
// overlay and the table operations afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/imgui.h"
#include "utils/settings.h"

namespace luxara::utils::settings {

struct ModuleState {
  bool attached = false;
  SettingTable* table = nullptr;
  const imgui::FunctionTable* imgui = nullptr;
  std::vector<std::function<void()>> preset_off_callbacks;
  std::vector<std::function<void()>> preset_changed_callbacks;
  int32_t current_preset = 1;
  // Which section headers start open: every one, unless the mod names them.
  bool all_sections_open = true;
  std::vector<std::string> sections_open;
};

ModuleState& Module();

// Puts the row's current value (or text) back to its default. Callers hold the settings lock.
void ResetToDefault(Setting& setting);

}  // namespace luxara::utils::settings
