/*
 * Builds finished setting rows by laying a mod's overrides over a fixed table of partial rows.
 * MakeTemplates fills that table through Slider, Choice and With, and Templates keeps it for the
 * rest of the program. CreateDefaultSettings finds the template of each override's key with
 * FindTemplate and gives both to BuildRow, which applies the template first and the override
 * second, so the override wins. The shared state is settingsMode: the mode row is bound to it, and
 * the visibility rules read it on each call, so a new mode needs no rebuilt rows.
 */
#include "templates/settings.h"

#include <stdexcept>

namespace luxara::templates::settings {

// The constant initialiser sets this before any dynamic initialisation runs, so tables built
// during static initialisation can take its address.
float settingsMode = 0.0f;

namespace {

constexpr const char* kToneMapping = "Tone Mapping";
constexpr const char* kColorGrading = "Color Grading";
constexpr const char* kSceneGrading = "Scene Grading";
constexpr const char* kEffects = "Effects";

// Visibility by settings mode: simple rows are always shown, the others from their mode up.
bool FromIntermediate() {
  return settingsMode >= 1.0f;
}
bool FromAdvanced() {
  return settingsMode >= 2.0f;
}

// The designators here and in Choice must follow the order of the fields in
// utils/setting_fields.inc, which generates the struct; reordering that list can stop both from
// compiling.
PartialSetting Slider(const char* key, const char* label, const char* section, float default_value,
                      float min, float max, const char* format) {
  return {.key = key,
          .value_type = SettingValueType::FLOAT,
          .default_value = default_value,
          .label = label,
          .section = section,
          .min = min,
          .max = max,
          .format = format};
}

// The value is the zero-based index into `options`, so ToneMapType's default of 3 picks
// "LuxaraDRT". Inserting an option before others shifts the meaning of the default and of any
// parse function that counts on the index.
PartialSetting Choice(const char* key, const char* label, const char* section, float default_value,
                      std::vector<std::string> options) {
  return {.key = key,
          .value_type = SettingValueType::INTEGER,
          .default_value = default_value,
          .label = label,
          .section = section,
          .labels = std::move(options)};
}

PartialSetting With(PartialSetting row, std::function<bool()> is_visible,
                    std::function<float(float)> parse = {}, const char* tooltip = nullptr) {
  // Set without a check, so passing {} leaves the rule absent and would also drop one that `row`
  // already had.
  row.is_visible = std::move(is_visible);
  if (parse) {
    row.parse = std::move(parse);
  }
  // A null tooltip leaves the member absent, so ApplyPartial keeps whatever tooltip the finished
  // row has.
  if (tooltip != nullptr) {
    row.tooltip = tooltip;
  }
  return row;
}

std::vector<PartialSetting> MakeTemplates() {
  // This row and the peak row are built ahead of the list because they set members that With has
  // no parameter for.
  PartialSetting settings_mode =
      Choice("SettingsMode", "Settings Mode", "", 0.0f, {"Simple", "Intermediate", "Advanced"});
  settings_mode.binding = &settingsMode;
  settings_mode.is_global = true;

  PartialSetting peak =
      Slider(kPeakNitsKey, "Peak Brightness", kToneMapping, 1000.0f, 48.0f, 4000.0f, "%.0f");
  // The display decides the peak; a reset would only guess it.
  peak.can_reset = false;
  peak.tooltip = "Sets the value of peak white in nits";

  // The order here does not decide the order of the finished rows, which follows the mod's
  // overrides. The two clamp rows subtract 1 from the option, so "None" (0) becomes -1, BT709 (1)
  // becomes 0 and AP1 (3) becomes 2.
  return {
      std::move(settings_mode),
      With(Choice("ToneMapType", "Tone Mapper", kToneMapping, 3.0f,
                  {"Vanilla", "None", "ACES", "LuxaraDRT"}),
           FromIntermediate, {}, "Sets the tone mapper type"),
      std::move(peak),
      With(Slider(kGameNitsKey, "Game Brightness", kToneMapping, 203.0f, 48.0f, 500.0f, "%.0f"), {},
           {}, "Sets the brightness of paper white in nits"),
      With(Slider("ToneMapUINits", "UI Brightness", kToneMapping, 203.0f, 48.0f, 500.0f, "%.0f"),
           {}, {}, "Sets the brightness of UI and HUD elements in nits"),
      With(Choice("ToneMapGammaCorrection", "Gamma Correction", kToneMapping, 0.0f,
                  {"Off", "2.2", "BT.1886"}),
           FromIntermediate, {}, "Emulates a display EOTF."),
      With(Choice("ToneMapScaling", "Scaling", kToneMapping, 0.0f, {"Luminance", "Per Channel"}),
           FromAdvanced, {},
           "Luminance scales colour by its brightness; Per Channel tone maps RGB."),
      With(Choice("ToneMapWorkingColorSpace", "Working Color Space", kToneMapping, 0.0f,
                  {"BT709", "BT2020", "AP1"}),
           FromAdvanced),
      With(Choice("ToneMapHueProcessor", "Hue Processor", kToneMapping, 0.0f,
                  {"OKLab", "ICtCp", "darkTable UCS"}),
           FromAdvanced, {}, "Selects the colour model used to keep hues"),
      With(Slider("ToneMapHueCorrection", "Hue Correction", kToneMapping, 100.0f, 0.0f, 100.0f,
                  "%.0f"),
           FromAdvanced, PercentToUnit, "How strongly the tone mapper keeps each colour's hue."),
      With(Slider("ToneMapHueShift", "Hue Shift", kToneMapping, 50.0f, 0.0f, 100.0f, "%.0f"),
           FromAdvanced, PercentToUnit,
           "How much of the hue shift of a per-channel tone curve to imitate."),
      With(
          Choice("ToneMapClampColorSpace", "Clamp Color Space", kToneMapping, 0.0f,
                 {"None", "BT709", "BT2020", "AP1"}),
          FromAdvanced, [](float option) { return option - 1.0f; },
          "Limits colours to the gamut of the chosen colour space."),
      With(Choice("ToneMapClampPeak", "Clamp Peak", kToneMapping, 0.0f,
                  {"None", "BT709", "BT2020", "AP1"}),
           FromAdvanced, [](float option) { return option - 1.0f; }),
      With(Slider("ToneMapWhiteClip", "White Clip", kToneMapping, 100.0f, 1.0f, 100.0f, "%.0f"),
           FromAdvanced, {}, "The scene brightness the tone curve takes to peak white."),
      Slider("ColorGradeExposure", "Exposure", kColorGrading, 1.0f, 0.0f, 2.0f, "%.2f"),
      With(Slider("ColorGradeHighlights", "Highlights", kColorGrading, 50.0f, 0.0f, 100.0f, "%.0f"),
           {}, FiftyIsNeutral),
      With(Slider("ColorGradeShadows", "Shadows", kColorGrading, 50.0f, 0.0f, 100.0f, "%.0f"), {},
           FiftyIsNeutral),
      With(Slider("ColorGradeContrast", "Contrast", kColorGrading, 50.0f, 0.0f, 100.0f, "%.0f"), {},
           FiftyIsNeutral),
      With(Slider("ColorGradeSaturation", "Saturation", kColorGrading, 50.0f, 0.0f, 100.0f, "%.0f"),
           {}, FiftyIsNeutral),
      With(Slider("ColorGradeHighlightSaturation", "Highlight Saturation", kColorGrading, 50.0f,
                  0.0f, 100.0f, "%.0f"),
           FromIntermediate, FiftyIsNeutral, "Adds or removes highlight color."),
      With(Slider("ColorGradeBlowout", "Blowout", kColorGrading, 0.0f, 0.0f, 100.0f, "%.0f"),
           FromIntermediate, PercentToUnit, "Controls highlight desaturation due to overexposure."),
      With(Slider("ColorGradeFlare", "Flare", kColorGrading, 0.0f, 0.0f, 100.0f, "%.0f"),
           FromIntermediate, PercentToUnit,
           "Takes out the veil that lens flare and glare lay over dark tones."),
      With(Slider("SceneGradeStrength", "Scene Grading", kSceneGrading, 100.0f, 0.0f, 100.0f,
                  "%.0f"),
           FromAdvanced, PercentToUnit, "How much of the game's own scene grading to apply."),
      With(Slider("SceneGradeHueCorrection", "Hue Correction", kSceneGrading, 100.0f, 0.0f, 100.0f,
                  "%.0f"),
           FromAdvanced, PercentToUnit,
           "Corrects per-channel hue shifts from per-channel grading."),
      With(Slider("SceneGradeHueShift", "Hue Shift", kSceneGrading, 50.0f, 0.0f, 100.0f, "%.0f"),
           FromAdvanced, PercentToUnit),
      With(Slider("SceneGradeSaturationCorrection", "Saturation Correction", kSceneGrading, 100.0f,
                  0.0f, 100.0f, "%.0f"),
           FromAdvanced, PercentToUnit, "Corrects unbalanced saturation from per-channel grading."),
      With(Slider("SceneGradeBlowoutRestoration", "Blowout Restoration", kSceneGrading, 50.0f, 0.0f,
                  100.0f, "%.0f"),
           FromAdvanced, PercentToUnit, "Restores colour lost to clipping in the game's grading."),
      With(Slider("FxBloom", "Bloom", kEffects, 50.0f, 0.0f, 100.0f, "%.0f"), {}, FiftyIsNeutral),
      With(Slider("FxVignette", "Vignette", kEffects, 50.0f, 0.0f, 100.0f, "%.0f"), {},
           FiftyIsNeutral),
  };
}

// The table is const once built, so the pointers FindTemplate returns into it stay valid while
// mods build their rows.
const std::vector<PartialSetting>& Templates() {
  // Built on first use: mods build their tables during static initialisation, before this
  // file's own statics would be guaranteed to exist.
  static const std::vector<PartialSetting> templates = MakeTemplates();
  return templates;
}

// Presence is what counts, not the value: an override of 0.0f or false still replaces the
// template's value.
template <typename T>
void ApplyIfPresent(const std::optional<T>& source, T& target) {
  if (source.has_value()) {
    target = *source;
  }
}

// An empty callable means absent, so an override cannot remove a template's visibility rule this
// way; it has to supply a function that returns true.
template <typename Fn>
void ApplyIfPresent(const std::function<Fn>& source, std::function<Fn>& target) {
  if (source) {
    target = source;
  }
}

Setting BuildRow(const PartialSetting& base, const PartialSetting* override_row, bool can_reset) {
  Setting row;
  // Set before the partial rows are applied so that they can overrule it: Peak Brightness comes in
  // with true, its template turns that to false, and an override may set it again.
  row.can_reset = can_reset;
  ApplyPartial(base, row);
  if (override_row != nullptr) {
    ApplyPartial(*override_row, row);
  }
  // Taken only after both layers are in, so a default changed by the override is also the starting
  // value, in its float and integer forms alike.
  row.value = row.default_value;
  row.value_as_int = utils::settings::TruncateToInt32(row.default_value);
  row.text_value.clear();
  return row;
}

}  // namespace

// Linear and unclamped: 0 gives 0, 50 gives 1 and 100 gives 2.
float FiftyIsNeutral(float value) {
  return value * 0.02f;
}

float PercentToUnit(float value) {
  return value * 0.01f;
}

// The field list is expanded once per member, with the macros choosing the copy rule for each kind
// of field. A field added to the list is therefore declared in PartialSetting and copied here
// without further edits.
void ApplyPartial(const PartialSetting& partial, Setting& row) {
#define LUXARA_SETTING_VALUE(type, name, initial) ApplyIfPresent(partial.name, row.name);
#define LUXARA_SETTING_CALLBACK(signature, name, initial) ApplyIfPresent(partial.name, row.name);
// Labels are replaced as a whole list, not merged entry by entry, and an empty list keeps the
// row's labels.
#define LUXARA_SETTING_LABELS(type, name) \
  if (!partial.name.empty()) {            \
    row.name = partial.name;              \
  }
// Expands to nothing because PartialSetting has no such members; naming one here would not
// compile.
#define LUXARA_SETTING_ROW_ONLY(type, name, initial)
#include "utils/setting_fields.inc"
#undef LUXARA_SETTING_VALUE
#undef LUXARA_SETTING_CALLBACK
#undef LUXARA_SETTING_LABELS
#undef LUXARA_SETTING_ROW_ONLY
}

// A linear scan that returns the first match; a candidate without a key compares unequal to any
// string.
const PartialSetting* FindTemplate(const std::string& key) {
  for (const PartialSetting& candidate : Templates()) {
    if (candidate.key == key) {
      return &candidate;
    }
  }
  return nullptr;
}

std::vector<Setting> CreateDefaultSettings(const SettingOverrides& overrides) {
  std::vector<Setting> rows;
  rows.reserve(overrides.size() + 1);
  // Dereferenced unchecked because MakeTemplates always includes this key; renaming it there must
  // be matched here.
  rows.push_back(BuildRow(*FindTemplate("SettingsMode"), nullptr, false));
  // A key listed twice yields two rows, since nothing merges duplicates.
  for (const auto& [key, override_row] : overrides) {
    const PartialSetting* base = FindTemplate(key);
    if (base == nullptr) {
      // Rows built so far are discarded with the local vector, so the caller gets either the full
      // table or the exception.
      throw std::runtime_error("Unknown setting key: " + key);
    }
    rows.push_back(BuildRow(*base, &override_row, true));
  }
  return rows;
}

}  // namespace luxara::templates::settings
