// Operations on the attached table: finding rows, resets and batch updates.
#include <string>

#include "tests/unit/settings/settings_fixture.h"
#include "utils/use_reason.h"

namespace luxara::testing {
namespace {

// Runs lookups, batch updates and resets against an attached table whose rows are members of the
// fixture. Set-up moves each row off its default and writes it, so a row that a reset passed over
// still holds 77.5. The bound floats show whether an operation reached the bindings, while the
// callback counter and the host's write list show that it neither notified nor saved.
class SettingTableTest : public SettingsTest {
 protected:
  // The base set-up comes first because it resets the fake host. The table is filled before
  // Attach, with peak_ ahead of the row that shares its key.
  void SetUp() override {
    SettingsTest::SetUp();
    table_ = {&peak_, &type_, &global_, &fixed_, &unnamed_, &text_, &duplicate_};
    Attach();
    // Move every row off its default, as a user would have.
    for (Setting* row : table_) {
      // Both numeric fields are set because type_, an integer row, reads value_as_int while the
      // float rows read value.
      row->value = 77.5f;
      row->value_as_int = 77;
      row->text_value = "edited";
      row->Write();
    }
    // Starts the write list empty, so anything found in it later comes from the operation under
    // test.
    host_.ClearWrites();
  }

  float peak_bound_ = 0.0f;
  float type_bound_ = 0.0f;
  float global_bound_ = 0.0f;
  float fixed_bound_ = 0.0f;
  float unnamed_bound_ = 0.0f;
  int change_callbacks_ = 0;
  Setting peak_{.key = "Peak",
                .binding = &peak_bound_,
                .default_value = 1000.0f,
                .can_reset = true,
                .max = 4000.0f,
                .on_change_value = [this](float, float) { ++change_callbacks_; }};
  Setting type_{.key = "Type",
                .binding = &type_bound_,
                .value_type = SettingValueType::INTEGER,
                .default_value = 2.9f,
                .can_reset = true};
  Setting global_{.key = "Global",
                  .binding = &global_bound_,
                  .default_value = 5.0f,
                  .can_reset = true,
                  .is_global = true};
  Setting fixed_{.key = "Fixed", .binding = &fixed_bound_, .default_value = 6.0f};
  Setting unnamed_{.binding = &unnamed_bound_, .default_value = 7.0f, .can_reset = true};
  Setting text_{.key = "Name",
                .value_type = SettingValueType::TEXT_INPUT,
                .default_text = "default name",
                .can_reset = true};
  Setting duplicate_{.key = "Peak", .default_value = 1.0f};
};

// "Pea" and "PeakNits" rule out prefix matches in either direction, and "peak" shows that case
// counts.
TEST_F(SettingTableTest, FindSettingMatchesWholeKeysAndPrefersTheFirstRow) {
  EXPECT_EQ(settings::FindSetting("Peak"), &peak_);
  EXPECT_EQ(settings::FindSetting("Type"), &type_);
  EXPECT_EQ(settings::FindSetting("Pea"), nullptr);
  EXPECT_EQ(settings::FindSetting("PeakNits"), nullptr);
  EXPECT_EQ(settings::FindSetting("peak"), nullptr);
}

TEST_F(SettingTableTest, NothingIsFoundWhileDetached) {
  // table_ and its rows still exist here, so the null result comes from detaching. TearDown then
  // detaches a second time.
  settings::Use(utils::kDetach, nullptr, nullptr, {}, {});
  EXPECT_EQ(settings::FindSetting("Peak"), nullptr);
  EXPECT_FALSE(settings::UpdateSettings({{"Peak", 1.0f}}));
}

// An unknown key makes the result false but does not stop the batch: "Type" comes after it and is
// still applied. Its value keeps -2.7, while the integer view and the binding get -2.
TEST_F(SettingTableTest, UpdateAppliesKnownKeysInOrderAndReportsUnknownOnes) {
  EXPECT_FALSE(settings::UpdateSettings({{"Peak", 1500.0f}, {"NoSuchRow", 1.0f}, {"Type", -2.7f}}));
  EXPECT_EQ(peak_.value, 1500.0f);
  EXPECT_EQ(peak_bound_, 1500.0f);
  EXPECT_EQ(type_.value_as_int, -2);
  EXPECT_EQ(type_.value, -2.7f);
  EXPECT_EQ(type_bound_, -2.0f);

  EXPECT_TRUE(settings::UpdateSettings({{"Peak", 900.0f}, {"Peak", 800.0f}}));
  EXPECT_EQ(peak_bound_, 800.0f) << "later pairs win";
  EXPECT_EQ(change_callbacks_, 0);
  EXPECT_TRUE(host_.Writes().empty()) << "updates are not saved";
}

// 1.0e10 lies far above the int32 range, so the update follows the same rule as TruncateToInt32.
TEST_F(SettingTableTest, UpdateOutOfIntRangeGivesTheMostNegativeInt) {
  EXPECT_TRUE(settings::UpdateSettings({{"Type", 1.0e10f}}));
  EXPECT_EQ(type_.value_as_int, std::numeric_limits<int32_t>::min());
}

// Each row kept here fails a different condition: global_ is global, fixed_ lacks can_reset and
// unnamed_ has no key. The integer default 2.9 comes back as 2.
TEST_F(SettingTableTest, ResetWithoutGlobalsResetsOnlyResettablePresetRowsWithKeys) {
  settings::ResetSettings(false);
  EXPECT_EQ(peak_.value, 1000.0f);
  EXPECT_EQ(peak_bound_, 1000.0f);
  EXPECT_EQ(type_.value_as_int, 2);
  EXPECT_EQ(type_bound_, 2.0f);
  EXPECT_EQ(text_.text_value, "default name");

  EXPECT_EQ(global_.value, 77.5f) << "global rows are kept";
  EXPECT_EQ(fixed_.value, 77.5f) << "rows without can_reset are never reset";
  EXPECT_EQ(unnamed_.value, 77.5f) << "rows without a key are never reset";
  EXPECT_EQ(change_callbacks_, 0);
  EXPECT_TRUE(host_.Writes().empty()) << "resets are not saved";
}

// The flag lifts the global exclusion alone; can_reset and a key are still required.
TEST_F(SettingTableTest, ResetWithGlobalsAlsoResetsGlobalRows) {
  settings::ResetSettings(true);
  EXPECT_EQ(global_.value, 5.0f);
  EXPECT_EQ(global_bound_, 5.0f);
  EXPECT_EQ(peak_.value, 1000.0f);
  EXPECT_EQ(fixed_.value, 77.5f);
  EXPECT_EQ(unnamed_.value, 77.5f);
}

}  // namespace
}  // namespace luxara::testing
