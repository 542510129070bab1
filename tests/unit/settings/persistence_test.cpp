// Storing rows in the host's configuration: text forms, validating loads, the module's attach,
// and which rows are written when.
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "host/guard.h"
#include "tests/unit/settings/settings_fixture.h"
#include "utils/use_reason.h"

namespace luxara::testing {
namespace {

// Checks how settings rows travel between memory and the text kept by the host. The load cases
// store a text, load a row and compare the field that row's type uses; the format cases go the
// other way, and the round trip joins both. The attach cases drive the module as a whole:
// attaching fills the rows and their bound floats from the stored sections and registers an
// overlay, and detaching takes the overlay and the table away again. Fixture tests work against a
// fake host, so entries have to be stored before the load or attach that reads them.
constexpr const char* kSection = "luxara-preset1";

struct LoadCase {
  const char* name;
  SettingValueType type;
  std::optional<std::string> stored;  // nullopt: no entry
  float min;
  float max;
  float default_value;
  // When this is not zero, the last label bounds an integer row in place of max: with 3 labels and
  // max 100, a stored 4 loads as 2.
  size_t label_count;
  float expected;  // value for float rows, value_as_int for the others
};

class LoadTest : public SettingsTest {};

TEST_F(LoadTest, StoredTextsLoadAsValidatedClampedValues) {
  const std::string over_long_float = "1000.000000000000000000000000000000000001";
  const std::string over_long_int = "1234567890123456789012345678901234567890";
  // 28 zeros and "900" make exactly 31 characters, the longest number a load accepts. With one
  // more zero in front, a cut at 31 characters would read as 90, so those cases expect the default
  // to show that no prefix was used.
  const std::string nine_hundred_in_31_chars = std::string(28, '0') + "900";
  // The whole text means 1e40 * 1e-38 = 100, but its first 31 characters mean 1e30, which would
  // clamp to 4000. Expecting the default 5 tells a refusal apart from both misreadings.
  const std::string hundred_in_45_chars = "1" + std::string(40, '0') + "e-38";
  // Text that does not begin with a number gives the default, while a number outside the range
  // gives the nearest limit. The types differ on overflow: a float row takes "1e999" as its max,
  // but an integer row given "2147483648" falls back to its default 1, not to its max 10. Integer
  // parsing stops at the first non-digit, so "1.5e3" loads as 1. Boolean rows clamp to 0..1 even
  // though these cases pass a max of 100.
  const LoadCase cases[] = {
      {"peak above its max", SettingValueType::FLOAT, "12000", 0, 4000, 1000, 0, 4000},
      {"exponent notation", SettingValueType::FLOAT, "1e3", 0, 4000, 5, 0, 1000},
      {"plain decimal", SettingValueType::FLOAT, "0.35", 0, 1, 0.5f, 0, 0.35f},
      {"below min", SettingValueType::FLOAT, "-5", 0, 100, 50, 0, 0},
      {"negative in range", SettingValueType::FLOAT, "-2.25", -10, 10, 0, 0, -2.25f},
      {"number then junk", SettingValueType::FLOAT, "7xyz", 0, 100, 50, 0, 7},
      {"words", SettingValueType::FLOAT, "abc", 0, 100, 50, 0, 50},
      {"empty entry", SettingValueType::FLOAT, "", 0, 100, 50, 0, 50},
      {"missing entry", SettingValueType::FLOAT, std::nullopt, 0, 100, 50, 0, 50},
      {"leading plus", SettingValueType::FLOAT, "+3", 0, 100, 50, 0, 50},
      {"leading space", SettingValueType::FLOAT, " 3", 0, 100, 50, 0, 50},
      {"not a number", SettingValueType::FLOAT, "nan", 0, 100, 50, 0, 50},
      {"infinity clamps", SettingValueType::FLOAT, "inf", 0, 100, 50, 0, 100},
      {"huge clamps to max", SettingValueType::FLOAT, "1e50", 0, 100, 50, 0, 100},
      {"huge negative clamps to min", SettingValueType::FLOAT, "-1e50", -10, 100, 50, 0, -10},
      {"tiny reads as zero", SettingValueType::FLOAT, "1e-50", -1, 1, 0.5f, 0, 0},
      {"beyond double range clamps to max", SettingValueType::FLOAT, "1e999", 0, 100, 50, 0, 100},
      {"beyond double range negative clamps to min", SettingValueType::FLOAT, "-1e999", -10, 100,
       50, 0, -10},
      {"below double range reads as zero", SettingValueType::FLOAT, "1e-999", -1, 1, 0.5f, 0, 0},
      {"negative below double range reads as zero", SettingValueType::FLOAT, "-1e-999", -1, 1, 0.5f,
       0, 0},
      {"long mantissa beyond double range", SettingValueType::FLOAT, "9999999999999999999999e999",
       0, 100, 50, 0, 100},
      // A value longer than the 32-byte buffer would arrive as its prefix, itself a number.
      {"over-long is refused", SettingValueType::FLOAT, over_long_float, 0, 4000, 5, 0, 5},
      {"over-long exponent form is refused", SettingValueType::FLOAT, hundred_in_45_chars, 0, 4000,
       5, 0, 5},
      {"31 characters fill the buffer", SettingValueType::FLOAT, nine_hundred_in_31_chars, 0, 4000,
       5, 0, 900},
      {"32 characters are refused", SettingValueType::FLOAT, "0" + nine_hundred_in_31_chars, 0,
       4000, 5, 0, 5},
      {"31 digits fill the buffer", SettingValueType::INTEGER, nine_hundred_in_31_chars, 0, 1000, 1,
       0, 900},
      {"over-long integer prefix is refused", SettingValueType::INTEGER,
       "0" + nine_hundred_in_31_chars, 0, 1000, 1, 0, 1},

      {"decimal integer", SettingValueType::INTEGER, "3", 0, 10, 1, 0, 3},
      {"fraction stops at the point", SettingValueType::INTEGER, "2.7", 0, 10, 1, 0, 2},
      {"lone minus", SettingValueType::INTEGER, "-", 0, 10, 1, 0, 1},
      {"letters", SettingValueType::INTEGER, "abc", 0, 10, 1, 0, 1},
      {"plus sign", SettingValueType::INTEGER, "+3", 0, 10, 1, 0, 1},
      {"negative in range", SettingValueType::INTEGER, "-3", -5, 10, 1, 0, -3},
      {"negative below min", SettingValueType::INTEGER, "-3", 0, 10, 1, 0, 0},
      {"above max", SettingValueType::INTEGER, "12", 0, 10, 1, 0, 10},
      {"above the last label", SettingValueType::INTEGER, "4", 0, 100, 1, 3, 2},
      {"default truncated", SettingValueType::INTEGER, std::nullopt, 0, 10, 2.9f, 0, 2},
      {"just past int32", SettingValueType::INTEGER, "2147483648", 0, 10, 1, 0, 1},
      {"most negative int32", SettingValueType::INTEGER, "-2147483648", -3e9f, 10, 1, 0,
       -2147483648.0f},
      {"over-long digits", SettingValueType::INTEGER, over_long_int, 0, 10, 1, 0, 1},
      {"float text in an integer row", SettingValueType::INTEGER, "1.5e3", 0, 10, 4, 0, 1},

      {"boolean on", SettingValueType::BOOLEAN, "1", 0, 100, 0, 0, 1},
      {"boolean clamps high", SettingValueType::BOOLEAN, "5", 0, 100, 0, 0, 1},
      {"boolean clamps low", SettingValueType::BOOLEAN, "-1", 0, 100, 1, 0, 0},
      {"boolean words", SettingValueType::BOOLEAN, "true", 0, 100, 1, 0, 1},
  };
  for (const auto& c : cases) {
    // All cases share one section and key, so an entry left by the previous case would be found by
    // a case that stores nothing.
    host_.Reset();
    Setting row{.key = "Row", .value_type = c.type, .default_value = c.default_value};
    row.labels.assign(c.label_count, "option");
    row.min = c.min;
    row.max = c.max;
    // No case expects -123, so it exposes a load that wrote nothing, and in the field the row's
    // type does not use it shows that the load left that field alone.
    row.value = -123.0f;
    row.value_as_int = -123;
    if (c.stored) {
      host_.Store(kSection, "Row", *c.stored);
    }
    settings::Load(row, kSection);
    if (c.type == SettingValueType::FLOAT) {
      EXPECT_EQ(row.value, c.expected) << c.name;
      EXPECT_EQ(row.value_as_int, -123) << c.name << ": a float load keeps value_as_int";
    } else {
      // The expected value is held as a float, which is exact for the integers listed here,
      // including -2147483648 (a power of two), so the cast loses nothing.
      EXPECT_EQ(row.value_as_int, static_cast<int32_t>(c.expected)) << c.name;
      EXPECT_EQ(row.value, -123.0f) << c.name << ": an integer load keeps value";
    }
  }
}

// Both texts use exponent notation, but one is 45 characters long and the other 5. Comparing the
// whole log with a single line proves that the refused key is named and that the short number is
// loaded without a message.
TEST_F(LoadTest, ARefusedOverLongNumberIsLoggedByItsKey) {
  host_.Store(kSection, "Peak", "1" + std::string(40, '0') + "e-38");
  host_.Store(kSection, "Fits", "1e-38");
  Setting refused{.key = "Peak", .value_type = SettingValueType::FLOAT, .default_value = 7.0f};
  refused.max = 4000;
  Setting fitting{.key = "Fits", .value_type = SettingValueType::FLOAT, .default_value = 7.0f};
  settings::Load(refused, kSection);
  settings::Load(fitting, kSection);
  // The default is kept. Reading a prefix would have given 1e30, clamped to 4000.
  EXPECT_EQ(refused.value, 7.0f);
  const std::vector<std::pair<int, std::string>> expected = {
      {2,
       "utils::settings::Load(Ignored luxara-preset1/Peak: the stored value is longer than 31 "
       "characters)"}};
  EXPECT_EQ(host_.LogLines(), expected);
}

// Text is not held to the 31 characters allowed for numbers: 5000 characters load whole. A missing
// or empty entry, or a reported size of zero or 2^60, gives default_text instead.
TEST_F(LoadTest, TextRowsLoadTheStoredTextOrTheirDefault) {
  const struct {
    const char* name;
    std::optional<std::string> stored;
    // Makes the host claim a size that differs from the stored text; nullopt leaves the real size
    // in place.
    std::optional<size_t> reported_size;
    // nullptr means the stored text itself is expected, so such a case must have one: the
    // comparison dereferences stored.
    const char* expected;
  } cases[] = {
      {"stored text", "hello world", std::nullopt, "hello world"},
      {"long text", std::string(5000, 'x'), std::nullopt, nullptr},
      {"missing entry", std::nullopt, std::nullopt, "fallback"},
      {"empty entry", "", std::nullopt, "fallback"},
      {"absurd size", "hello", size_t{1} << 60, "fallback"},
      {"size of zero", "hello", size_t{0}, "fallback"},
  };
  for (const auto& c : cases) {
    host_.Reset();
    if (c.stored) {
      host_.Store(kSection, "Name", *c.stored);
    }
    if (c.reported_size) {
      host_.ReportSize(kSection, "Name", *c.reported_size);
    }
    Setting row{
        .key = "Name", .value_type = SettingValueType::TEXT_INPUT, .default_text = "fallback"};
    settings::Load(row, kSection);
    EXPECT_EQ(row.text_value, c.expected != nullptr ? std::string(c.expected) : *c.stored)
        << c.name;
  }
}

// A row without a key still takes its default, so 1 becomes 9 and the stored 3 is not used. A
// button holds no value, so its load changes nothing even though an entry exists under its key.
TEST_F(LoadTest, RowsWithoutKeyOrValueLoadNothing) {
  host_.Store(kSection, "", "3");
  Setting unnamed{.default_value = 9.0f};
  unnamed.value = 1.0f;
  settings::Load(unnamed, kSection);
  EXPECT_EQ(unnamed.value, 9.0f) << "an empty key finds no entry";

  host_.Store(kSection, "Button", "3");
  Setting button{.key = "Button", .value_type = SettingValueType::BUTTON};
  button.value = 1.0f;
  settings::Load(button, kSection);
  EXPECT_EQ(button.value, 1.0f);
}

// The text is the shortest one that reads back as the same float: 0.35f gives "0.35", not the
// longer decimal expansion of its bits. Exponent form appears where it is shorter, as with 3e+20.
// Integer and boolean rows are written from value_as_int, so a row with value 9 and value_as_int
// -7 gives "-7".
TEST(StoredText, ValuesAreWrittenInTheirShortestExactForm) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    SettingValueType type;
    float value;
    int32_t value_as_int;
    const char* text;
  } cases[] = {
      {SettingValueType::FLOAT, 1000.0f, 0, "1000"},
      {SettingValueType::FLOAT, 0.35f, 0, "0.35"},
      {SettingValueType::FLOAT, -2.5f, 0, "-2.5"},
      {SettingValueType::FLOAT, 1e-7f, 0, "1e-07"},
      {SettingValueType::FLOAT, 3e20f, 0, "3e+20"},
      {SettingValueType::FLOAT, kInf, 0, "inf"},
      {SettingValueType::FLOAT, -kInf, 0, "-inf"},
      {SettingValueType::INTEGER, 9.0f, -7, "-7"},
      {SettingValueType::INTEGER, 9.0f, 2147483647, "2147483647"},
      {SettingValueType::BOOLEAN, 0.0f, 1, "1"},
  };
  for (const auto& c : cases) {
    Setting row{.value_type = c.type};
    row.value = c.value;
    row.value_as_int = c.value_as_int;
    EXPECT_EQ(settings::FormatStoredValue(row), c.text);
  }
}

class RoundTripTest : public SettingsTest {};

// Saving and loading again must not make a value drift. Infinities are left out because a load
// clamps them to the row's limits, and NaN because a load refuses it.
TEST_F(RoundTripTest, EveryFiniteFloatWrittenReadsBackBitForBit) {
  // These are the edges of the format: both zeros, the smallest normal and denormal numbers, and
  // the largest magnitudes. 16777217 is 2^24 + 1, which a float cannot hold, so the literal itself
  // becomes 16777216.
  std::vector<float> values = {0.0f,
                               -0.0f,
                               std::numeric_limits<float>::min(),
                               std::numeric_limits<float>::denorm_min(),
                               -std::numeric_limits<float>::denorm_min(),
                               std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::lowest(),
                               0.1f,
                               1.0f / 3.0f,
                               16777217.0f,
                               203.0f};
  // A spread of bit patterns over every exponent and sign.
  for (uint32_t i = 0; i < 20000; ++i) {
    // The product wraps modulo 2^32, and since the factor is odd, different i give different bit
    // patterns. For example, i = 1 gives 0x9E3779B1, whose top bit is set, so that value is
    // negative.
    const float value = std::bit_cast<float>(i * 2654435761u);
    if (std::isfinite(value)) {
      values.push_back(value);
    }
  }
  // The limits span all finite floats, so clamping cannot alter a value and hide or cause a
  // mismatch.
  Setting row{.key = "Row",
              .min = std::numeric_limits<float>::lowest(),
              .max = std::numeric_limits<float>::max()};
  for (const float value : values) {
    row.value = value;
    const std::string text = settings::FormatStoredValue(row);
    // A load refuses texts longer than 31 characters, so a longer form would come back as the
    // default. The check is one character stricter than that limit.
    ASSERT_LT(text.size(), 31u) << text << " would not fit the read buffer";
    host_.Store(kSection, "Row", text);
    // Overwrites the value just written, so that a load which does nothing cannot pass.
    row.value = 12345.0f;
    settings::Load(row, kSection);
    // Compares bits because -0.0f == 0.0f is true, and a lost sign would go unnoticed.
    ASSERT_EQ(std::bit_cast<uint32_t>(row.value), std::bit_cast<uint32_t>(value))
        << "written as " << text;
  }
}

// Supplies one preset row and one global row, each bound to a float that starts at 0, so a changed
// float shows that the load reached the binding.
class AttachTest : public SettingsTest {
 protected:
  float preset_bound_ = 0.0f;
  float global_bound_ = 0.0f;
  Setting preset_row_{.key = "Strength", .binding = &preset_bound_, .default_value = 50.0f};
  // The max of 4000 leaves room for both stored peaks used below, 2000 and 3000, so a read from
  // the wrong section is not masked by clamping.
  Setting global_row_{.key = "Peak",
                      .binding = &global_bound_,
                      .default_value = 1000.0f,
                      .max = 4000.0f,
                      .is_global = true};
};

// Both keys are stored in both sections with different numbers. Strength must come out as 70 from
// the preset section, not 10, and Peak as 2000 from the global section, not 3000.
TEST_F(AttachTest, AttachLoadsGlobalRowsAndTheFirstPresetAndRegistersTheOverlay) {
  host_.Store("luxara", "Peak", "2000");
  host_.Store("luxara", "Strength", "10");
  host_.Store("luxara-preset1", "Strength", "70");
  host_.Store("luxara-preset1", "Peak", "3000");
  table_ = {&preset_row_, &global_row_};
  Attach();

  EXPECT_EQ(global_row_.value, 2000.0f);
  EXPECT_EQ(global_bound_, 2000.0f) << "loading writes the bound value";
  EXPECT_EQ(preset_row_.value, 70.0f);
  EXPECT_EQ(preset_bound_, 70.0f);
  EXPECT_EQ(settings::CurrentPreset(), 1);
  EXPECT_EQ(settings::FindSetting("Strength"), &preset_row_) << "the table is attached";
  const auto overlays = host_.Overlays();
  ASSERT_EQ(overlays.size(), 1u);
  EXPECT_EQ(overlays[0].title, "Luxara");
  // The host is handed the panel behind the guard that keeps exceptions out of the host.
  EXPECT_EQ(overlays[0].callback, host::GuardedOverlay<&settings::DrawOverlay>);
  EXPECT_TRUE(host_.Writes().empty()) << "attaching saves nothing";
}

// Walks through one lifetime in order: attach, a repeated attach, two other reasons, then detach
// twice. The steps build on each other, so reordering them changes what the checks prove.
TEST_F(AttachTest, AttachOnceDetachOnceOtherReasonsNothing) {
  table_ = {&preset_row_};
  int off_calls = 0;
  Attach([&] { ++off_calls; });
  // Adding 100 rather than 1 makes the callbacks distinguishable: the count of 1 checked below
  // rules out this one having run, alone or together with the first.
  Attach([&] { off_calls += 100; });
  EXPECT_EQ(host_.Overlays().size(), 1u) << "a second attach is ignored";

  settings::Use(2, nullptr, nullptr, {}, {});
  settings::Use(3, nullptr, nullptr, {}, {});
  EXPECT_EQ(settings::FindSetting("Strength"), &preset_row_) << "the table is attached";

  // Selecting preset 0 runs the callback given to the attach.
  SelectPreset(0);
  EXPECT_EQ(off_calls, 1) << "only the first attach's callback was kept";

  settings::Use(utils::kDetach, nullptr, nullptr, {}, {});
  EXPECT_TRUE(host_.Overlays().empty());
  EXPECT_EQ(settings::FindSetting("Strength"), nullptr) << "no table is attached";
  settings::Use(utils::kDetach, nullptr, nullptr, {}, {});  // detaching twice is harmless
}

// With no table attached, drawing must return before it makes any ImGui call, and it must accept a
// null argument while doing so.
TEST_F(AttachTest, DetachWithoutAttachIsHarmless) {
  settings::Use(utils::kDetach, nullptr, nullptr, {}, {});
  EXPECT_TRUE(host_.Overlays().empty());
  EXPECT_EQ(settings::FindSetting("Strength"), nullptr) << "no table is attached";
  settings::DrawOverlay(nullptr);
  EXPECT_TRUE(imgui_.calls().empty());
}

// Valid presets run from 1 to 3. The numbers on either side, 0 and 4, give an empty name rather
// than a section that looks usable.
TEST(PresetSection, NamesFollowTheGlobalSection) {
  EXPECT_EQ(settings::PresetSection(1), "luxara-preset1");
  EXPECT_EQ(settings::PresetSection(3), "luxara-preset3");
  EXPECT_EQ(settings::PresetSection(0), "");
  EXPECT_EQ(settings::PresetSection(4), "");
}

}  // namespace
}  // namespace luxara::testing
