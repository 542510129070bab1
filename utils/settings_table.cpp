// The settings table as a whole: the module's attach and detach, the settings lock, and the
// operations that find, reset and update rows by key.
#include "host/binding.h"
#include "host/guard.h"
#include "platform/platform.h"
#include "utils/settings.h"
#include "utils/settings_module.h"

namespace luxara::utils::settings {

namespace {

// Use compares its reason with these two values and ignores any other.
constexpr uint32_t kDetach = 0;
constexpr uint32_t kAttach = 1;

// A function-local static is built on the first call, so the lock also works for code that runs
// during static initialization.
platform::RwLock& SettingsLock() {
  static platform::RwLock lock;
  return lock;
}

// Runs only while detached; Use checks that. The table must be in the module state before the two
// load calls, because they walk the rows through Module().table.
void Attach(SettingTable* table, const imgui::FunctionTable* imgui,
            std::function<void()> on_preset_off, std::function<void()> on_preset_changed) {
  ModuleState& module = Module();
  module.attached = true;
  module.table = table;
  module.imgui = imgui;
  // Must match the preset whose section is loaded below.
  module.current_preset = 1;
  // An empty std::function is not stored, since calling one throws std::bad_function_call.
  if (on_preset_off) {
    module.preset_off_callbacks.push_back(std::move(on_preset_off));
  }
  if (on_preset_changed) {
    module.preset_changed_callbacks.push_back(std::move(on_preset_changed));
  }
  // The two loads split the rows by is_global, so a stored row is read from exactly one section.
  // Both also write the loaded values to the rows' bindings.
  LoadGlobalSettings();
  LoadPresetSettings(PresetSection(1));
  host::RegisterOverlay(kOverlayTitle, host::GuardedOverlay<&DrawOverlay>);
}

// The overlay is unregistered before the table and the ImGui functions are cleared. Clearing the
// callback lists keeps a later attach from adding to the old ones.
void Detach() {
  ModuleState& module = Module();
  module.attached = false;
  host::UnregisterOverlay(kOverlayTitle, host::GuardedOverlay<&DrawOverlay>);
  module.preset_off_callbacks.clear();
  module.preset_changed_callbacks.clear();
  module.table = nullptr;
  module.imgui = nullptr;
  module.all_sections_open = true;
  module.sections_open.clear();
}

}  // namespace

// Sets both number fields, so the one that the row's type reads is right. It neither locks nor
// writes the binding; the caller does both.
void ResetToDefault(Setting& setting) {
  if (setting.value_type == SettingValueType::TEXT_INPUT) {
    setting.text_value = setting.default_text;
  } else {
    setting.value = setting.default_value;
    setting.value_as_int = TruncateToInt32(setting.default_value);
  }
}

ModuleState& Module() {
  static ModuleState module;
  return module;
}

void LockSettings() {
  SettingsLock().Lock();
}
void UnlockSettings() {
  SettingsLock().Unlock();
}

int32_t CurrentPreset() {
  return Module().current_preset;
}

// Presets run from 1 to 3, and preset 2 gives the global section's name followed by "-preset2".
// Any other number gives an empty string.
std::string PresetSection(int32_t preset) {
  if (preset < 1 || preset > 3) {
    return {};
  }
  return std::string(kGlobalSection) + "-preset" + std::to_string(preset);
}

// Linear search in table order: the first of several rows with the same key wins. It takes no lock
// itself, so UpdateSettings can call it while holding one.
Setting* FindSetting(std::string_view key) {
  const SettingTable* table = Module().table;
  if (table == nullptr) {
    return nullptr;
  }
  for (Setting* setting : *table) {
    if (setting->key == key) {
      return setting;
    }
  }
  return nullptr;
}

void ResetSettings(bool include_global) {
  const SettingTable* table = Module().table;
  if (table == nullptr) {
    return;
  }
  // Held over the whole loop, so another thread that takes the lock never sees a half-reset table.
  // The new values are not saved to the configuration here.
  SettingsLockGuard lock;
  for (Setting* setting : *table) {
    if (setting->key.empty() || !setting->can_reset || (setting->is_global && !include_global)) {
      continue;
    }
    ResetToDefault(*setting);
    setting->Write();
  }
}

// An unknown key does not stop the update: the other pairs are still applied and the result is
// false. Numbers are stored as given, without the clamping that Load does.
bool UpdateSettings(const std::vector<std::pair<std::string_view, float>>& values) {
  SettingsLockGuard lock;
  bool all_found = true;
  for (const auto& [key, number] : values) {
    Setting* setting = FindSetting(key);
    if (setting == nullptr) {
      all_found = false;
      continue;
    }
    setting->value = number;
    setting->value_as_int = TruncateToInt32(number);
    setting->Write();
  }
  return all_found;
}

// A repeated attach is ignored together with its table and callbacks, and so is a detach without
// an attach.
void Use(uint32_t reason, SettingTable* table, const imgui::FunctionTable* imgui,
         std::function<void()> on_preset_off, std::function<void()> on_preset_changed) {
  const bool attached = Module().attached;
  if (reason == kAttach && !attached) {
    Attach(table, imgui, std::move(on_preset_off), std::move(on_preset_changed));
  } else if (reason == kDetach && attached) {
    Detach();
  }
}

}  // namespace luxara::utils::settings
