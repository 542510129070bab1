/*
 * Puts the mod's table and the injected block into a known state around each settings test. SetUp
 * saves the block and the peak row's reset fields, then zeroes the block before attaching, because
 * attaching loads the defaults into it. TearDown detaches before it restores what was saved.
 */
#include "tests/unit/mod_layer/mod_settings_fixture.h"

#include "addon/grading_reset.h"
#include "utils/use_reason.h"

namespace luxara::starbolt::testing {

namespace settings = utils::settings;

settings::SettingTable& AdjustedTable() {
  static const bool adjusted = [] {
    AdjustSettingsAtAttach();
    return true;
  }();
  (void)adjusted;
  return settingTable;
}

std::string RowName(const settings::Setting& row) {
  return row.key.empty() ? row.label : row.key;
}

settings::Setting& Row(const std::string& label_or_key) {
  for (settings::Setting* row : AdjustedTable()) {
    if (RowName(*row) == label_or_key) {
      return *row;
    }
  }
  ADD_FAILURE() << "no row " << label_or_key;
  // Gives the caller a valid row to refer to once the failure is recorded, since the function
  // returns a reference.
  static settings::Setting missing;
  return missing;
}

void ModSettingsTest::SetUp() {
  saved_block_ = shaderInjection;
  settings::Setting& peak = Row("ToneMapPeakNits");
  saved_peak_default_ = peak.default_value;
  saved_peak_can_reset_ = peak.can_reset;
  shaderInjection = {};
  settings::Use(utils::kAttach, &AdjustedTable(), nullptr, ApplyPresetOff, {});
}

void ModSettingsTest::TearDown() {
  settings::Use(utils::kDetach, &AdjustedTable(), nullptr, {}, {});
  settings::Setting& peak = Row("ToneMapPeakNits");
  peak.default_value = saved_peak_default_;
  peak.can_reset = saved_peak_can_reset_;
  shaderInjection = saved_block_;
}

}  // namespace luxara::starbolt::testing
