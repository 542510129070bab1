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

// Keys of the rows that mods look up by name: Peak Brightness and Game Brightness.
inline constexpr const char* kPeakNitsKey = "ToneMapPeakNits";
inline constexpr const char* kGameNitsKey = "ToneMapGameNits";

// Row transforms of the templates, for the mods' own rows too: 0 .. 100 sliders whose middle (50)
// is the neutral 1.0, and 0 .. 100 % sliders read as 0 .. 1.
float FiftyIsNeutral(float value);
float PercentToUnit(float value);

// A partial row. Each member is present or absent: optionals by having a value, callables by
// being non-empty, labels by being non-empty. Applying it to a row overwrites exactly the
// present members.
struct PartialSetting {
#define LUXARA_SETTING_VALUE(type, name, initial) std::optional<type> name{};
#define LUXARA_SETTING_CALLBACK(signature, name, initial) std::function<signature> name{};
#define LUXARA_SETTING_LABELS(type, name) type name{};
#define LUXARA_SETTING_ROW_ONLY(type, name, initial)
#include "utils/setting_fields.inc"
#undef LUXARA_SETTING_VALUE
#undef LUXARA_SETTING_CALLBACK
#undef LUXARA_SETTING_LABELS
#undef LUXARA_SETTING_ROW_ONLY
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
