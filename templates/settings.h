// The framework's setting templates: a partial row for each setting key the framework knows, and
// the builder that turns a mod's list of per-key overrides into finished rows. Mods keep their
// tables short by naming a key and giving only what differs from the template (normally just
// the binding into their own constant block).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "utils/settings.h"

namespace luxara::templates::settings {

using utils::settings::Setting;
using utils::settings::SettingValueType;

// The Settings Mode row's value: 0 Simple, 1 Intermediate, 2 Advanced. The templates' visibility
// rules read it.
extern float settingsMode;

// A partial row. Each member is present or absent: optionals by having a value, callables by
// being non-empty, labels by being non-empty. Applying it to a row overwrites exactly the
// present members.
struct PartialSetting {
  std::optional<std::string> key{};
  std::optional<float*> binding{};
  std::optional<char*> text_buffer{};
  std::optional<size_t> text_buffer_size{};
  std::optional<SettingValueType> value_type{};
  std::optional<float> default_value{};
  std::optional<std::string> default_text{};
  std::optional<bool> can_reset{};
  std::optional<std::string> label{};
  std::optional<std::string> section{};
  std::optional<std::string> group{};
  std::optional<std::string> tooltip{};
  std::optional<std::string> hint{};
  std::vector<std::string> labels{};
  std::optional<uint8_t> display_flags{};
  std::optional<uint32_t> tint{};
  std::optional<bool> has_tint{};
  std::optional<float> min{};
  std::optional<float> max{};
  std::optional<std::string> format{};
  std::optional<int32_t> input_flags{};
  std::function<bool()> is_enabled{};
  std::function<float(float)> parse{};
  std::function<void()> on_change{};
  std::function<void(float previous, float current)> on_change_value{};
  std::function<bool()> on_click{};
  std::function<bool(const imgui::FunctionTable& ui)> on_draw{};
  std::optional<bool> is_global{};
  std::function<bool()> is_visible{};
};

// Overwrites the members of `row` that `partial` has. Current values are left alone.
void ApplyPartial(const PartialSetting& partial, Setting& row);

// The template of `key`, or null when the framework has none.
const PartialSetting* FindTemplate(const std::string& key);

using SettingOverrides = std::vector<std::pair<std::string, PartialSetting>>;

// Builds the Settings Mode row from its template, then one row per override in list order: the
// record defaults (but resettable), the key's template, then the override. Current values start
// at the resulting defaults. Throws std::runtime_error("Unknown setting key: " + key) for a key
// without a template; mods build their tables during static initialisation, so a typo stops
// the add-on from loading instead of silently dropping a row.
std::vector<Setting> CreateDefaultSettings(const SettingOverrides& overrides);

}  // namespace luxara::templates::settings
