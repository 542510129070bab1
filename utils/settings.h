// The settings framework: one Setting record per row of the add-on's panel, the table of rows,
// the operations that change their values under one lock, the overlay that draws them, and the
// storage of their values in the host's configuration, in a global section and three presets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/api.h"
#include "host/imgui.h"

namespace luxara::utils::settings {

enum class SettingValueType : uint8_t {
  FLOAT = 0,
  INTEGER = 1,
  BOOLEAN = 2,
  BUTTON = 3,
  LABEL_TEXT = 4,
  BULLET_TEXT = 5,
  WRAPPED_TEXT = 6,
  TEXT = 7,
  CUSTOM = 8,
  TEXT_INPUT = 9,
};

// Bits of Setting::display_flags.
inline constexpr uint8_t kDisplaySegmented = 1 << 0;
inline constexpr uint8_t kDisplayWrapSegments = 1 << 1;

// Float to int32 truncated toward zero. Values outside the int32 range (and NaN) give the most
// negative int32, as the processor's truncating conversion does, instead of undefined behaviour.
constexpr int32_t TruncateToInt32(float value) {
  if (!(value > -2147483904.0f && value < 2147483648.0f)) {
    return INT32_MIN;
  }
  return static_cast<int32_t>(value);
}

// One row of the settings panel. Rows are static objects declared with designated initialisers;
// the current values start from the defaults.
struct Setting {
#define LUXARA_SETTING_VALUE(type, name, initial) type name = initial;
#define LUXARA_SETTING_CALLBACK(signature, name, initial) std::function<signature> name = initial;
#define LUXARA_SETTING_LABELS(type, name) type name{};
#define LUXARA_SETTING_ROW_ONLY(type, name, initial) type name = initial;
#include "utils/setting_fields.inc"
#undef LUXARA_SETTING_VALUE
#undef LUXARA_SETTING_CALLBACK
#undef LUXARA_SETTING_LABELS
#undef LUXARA_SETTING_ROW_ONLY
  // The current value, apart from the list: partial rows never carry one.
  float value = default_value;
  int32_t value_as_int = TruncateToInt32(default_value);
  std::string text_value{};

  // The numeric view of the current value: the float of float rows, the integer of integer rows,
  // 0 or 1 for boolean rows, 0 for rows without a value.
  float GetValue() const;
  // The upper bound: the last option index of integer rows with labels, 1 for boolean rows.
  float GetMax() const;
  // The current text: the caller's buffer when one is set, else text_value.
  std::string GetText() const;
  // Pushes the current value to its destination (text buffer, bound float or bit field).
  // Callers hold the settings lock.
  void Write();
};

// The rows in drawing order. The records are owned by the mod and live for the process.
using SettingTable = std::vector<Setting*>;

// The process-wide lock under which every change of current values and its Write() happen.
// Exclusive only. Reading bound values needs no lock.
void LockSettings();
void UnlockSettings();

class SettingsLockGuard {
 public:
  SettingsLockGuard() { LockSettings(); }
  ~SettingsLockGuard() { UnlockSettings(); }
  SettingsLockGuard(const SettingsLockGuard&) = delete;
  SettingsLockGuard& operator=(const SettingsLockGuard&) = delete;
};

// The first row of the attached table with exactly this key, or null.
Setting* FindSetting(std::string_view key);

// Puts every resettable row with a key back to its default and writes it; global rows only when
// `include_global`. Saves nothing and runs no change callbacks.
void ResetSettings(bool include_global);

// Sets each named row to the paired value and writes it, in order. True when every key was
// found; unknown keys are skipped. Saves nothing and runs no change callbacks.
bool UpdateSettings(const std::vector<std::pair<std::string_view, float>>& values);

// Attaches the settings module (reason 1: keeps the table and the host's ImGui table the overlay
// draws with, loads the global rows and the first preset, registers the overlay "Luxara") or
// detaches it (reason 0). Other reasons do nothing. Either callback may be empty:
// `on_preset_off` runs when the user selects "Off", `on_preset_changed` after any preset change.
void Use(uint32_t reason, SettingTable* table, const imgui::FunctionTable* imgui,
         std::function<void()> on_preset_off, std::function<void()> on_preset_changed);

// Presets: 0 is "Off", 1 to 3 are "Preset #1" to "Preset #3". Only in memory; every attach
// starts at 1.
inline constexpr const char* kGlobalSection = "luxara";
inline constexpr const char* kOverlayTitle = "Luxara";
int32_t CurrentPreset();
// The section of preset 1 to 3 ("luxara-preset1" ...); empty for any other number.
std::string PresetSection(int32_t preset);

// Reads one row from `section` of the host's configuration, validating and clamping the text.
// Callers hold the settings lock.
void Load(Setting& setting, const std::string& section);
void LoadGlobalSettings();
void LoadPresetSettings(const std::string& section);
void SaveGlobalSettings();
void SavePresetSettings(const std::string& section);

// The text a stored row is written as.
std::string FormatStoredValue(const Setting& setting);

// The overlay's draw callback, registered with the host under kOverlayTitle.
void DrawOverlay(reshade::api::effect_runtime* runtime);
// The sections whose headers start open; the others start closed. Until it is called, and again
// after a detach, every section starts open. Called before the overlay's first frame.
void SetSectionsOpenByDefault(std::vector<std::string> sections);
// Draws the preset selector with `ui` and applies a preset change; true when the preset changed.
bool DrawPresetSelector(const imgui::FunctionTable& ui);

}  // namespace luxara::utils::settings
