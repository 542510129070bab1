// The mod's table as the add-on runs it: adjusted once per process, as at attach, and attached
// to the settings module for each test with no stored values, so every row loads its default.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "addon/injection.h"
#include "addon/setting_table.h"
#include "utils/settings.h"

namespace luxara::starbolt::testing {

// The adjusted table; the adjustment runs on the first call only, as it does once per process.
utils::settings::SettingTable& AdjustedTable();

// The row with `key`, or for rows without a key the row captioned `label_or_key`. Fails the
// test when there is none.
utils::settings::Setting& Row(const std::string& label_or_key);

// The key of a row, or its caption when it has none: a name for every row of the table.
std::string RowName(const utils::settings::Setting& row);

class ModSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The block as it stood before the test, restored afterwards; tests start from zeros.
  ShaderInjectData saved_block_{};
  float saved_peak_default_ = 0.0f;
  bool saved_peak_can_reset_ = false;
};

}  // namespace luxara::starbolt::testing
