// The value operations of a single row: its numeric view, its bound, its text and how it writes.
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/unit/settings/settings_fixture.h"

namespace luxara::testing {
namespace {

// Exercises a single Setting row without attaching a table. Tests build a row, change its public
// fields, then look at what GetValue, GetMax, GetText and Write make of them. Write is observed
// through a local float or char buffer the row points at, so that local must outlive the row's
// use. Most checks walk a table of cases, and a failure prints the case's name or input.
struct NumericCase {
  const char* name;
  SettingValueType type;
  float value;
  int32_t value_as_int;
  size_t label_count;
  float expected_value;
  float expected_max;
};

// Where value and value_as_int differ, reading the wrong one shows: the integer case holds 2.5 and
// 7 and must give 7. Three labels are options 0 to 2, hence the bound of 2.
TEST(SettingRecord, NumericViewAndBoundFollowTheRowKind) {
  const NumericCase cases[] = {
      {"float reads value", SettingValueType::FLOAT, 2.5f, 9, 0, 2.5f, 40.0f},
      {"float ignores labels for its bound", SettingValueType::FLOAT, 2.5f, 9, 3, 2.5f, 40.0f},
      {"integer reads value_as_int", SettingValueType::INTEGER, 2.5f, 7, 0, 7.0f, 40.0f},
      {"integer with three labels ends at 2", SettingValueType::INTEGER, 0.0f, 1, 3, 1.0f, 2.0f},
      {"boolean is one when non-zero", SettingValueType::BOOLEAN, 0.0f, 5, 0, 1.0f, 1.0f},
      {"boolean is zero when zero", SettingValueType::BOOLEAN, 3.0f, 0, 0, 0.0f, 1.0f},
      {"button holds no value", SettingValueType::BUTTON, 3.0f, 3, 0, 0.0f, 40.0f},
      {"label holds no value", SettingValueType::LABEL_TEXT, 3.0f, 3, 1, 0.0f, 40.0f},
      {"custom holds no value", SettingValueType::CUSTOM, 3.0f, 3, 0, 0.0f, 40.0f},
      {"text input holds no number", SettingValueType::TEXT_INPUT, 3.0f, 3, 0, 0.0f, 40.0f},
      {"unknown kind reads value", static_cast<SettingValueType>(42), 3.5f, 3, 0, 3.5f, 40.0f},
  };
  for (const auto& c : cases) {
    // Every row declares 40 as its bound, so an expected bound of 1 or 2 can come only from the
    // row's kind or its labels.
    Setting row{.value_type = c.type, .max = 40.0f};
    row.labels.assign(c.label_count, "option");
    row.value = c.value;
    row.value_as_int = c.value_as_int;
    EXPECT_EQ(row.GetValue(), c.expected_value) << c.name;
    EXPECT_EQ(row.GetMax(), c.expected_max) << c.name;
  }
}

// The integer default is truncated toward zero, so -3.7 gives -3 and not -4, while value keeps the
// fraction.
TEST(SettingRecord, CurrentValuesStartFromTheDeclaredDefault) {
  const Setting row{.value_type = SettingValueType::INTEGER, .default_value = -3.7f};
  EXPECT_EQ(row.value, -3.7f);
  EXPECT_EQ(row.value_as_int, -3);
  EXPECT_EQ(row.max, 100.0f);
  EXPECT_EQ(row.format, "%.0f");
  EXPECT_EQ(row.parse(12.5f), 12.5f);
  EXPECT_TRUE(row.on_click());
  const imgui::FunctionTable no_table{};
  EXPECT_FALSE(row.on_draw(no_table));
  EXPECT_TRUE(row.is_enabled());
  EXPECT_TRUE(row.is_visible());
}

// Any input that does not fit gives the minimum, positive ones included: 2^31 yields -2^31 rather
// than the largest int. A bare cast of such a float, or of NaN, is undefined behaviour in C++.
TEST(SettingRecord, TruncationTowardZeroSaturatesOutsideInt32) {
  const struct {
    float in;
    int32_t out;
  } cases[] = {
      {2.9f, 2},
      {-2.9f, -2},
      {-0.5f, 0},
      {2147483520.0f, 2147483520},  // the largest float below 2^31
      {-2147483648.0f, std::numeric_limits<int32_t>::min()},
      {2147483648.0f, std::numeric_limits<int32_t>::min()},
      {-3.0e9f, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<int32_t>::min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::TruncateToInt32(c.in), c.out) << c.in;
  }
}

// Write passes the numeric view, not the raw field, through parse. With value_as_int at 4 the
// boolean view is 1, so 1 * 10 + 0.5 = 10.5; as an integer the same field gives 4 * 10 + 0.5 =
// 40.5.
TEST(SettingRecord, WriteStoresTheParsedNumericView) {
  float bound = -1.0f;
  Setting row{.binding = &bound, .value_type = SettingValueType::BOOLEAN, .parse = [](float v) {
                return v * 10.0f + 0.5f;
              }};
  row.value_as_int = 4;
  row.Write();
  EXPECT_EQ(bound, 10.5f);

  row.value_type = SettingValueType::INTEGER;
  row.Write();
  EXPECT_EQ(bound, 40.5f);
}

TEST(SettingRecord, WriteWithoutBindingLeavesEverythingAlone) {
  Setting row{.value_type = SettingValueType::FLOAT, .default_value = 2.0f};
  row.Write();  // must not dereference the missing binding
  EXPECT_EQ(row.value, 2.0f);
}

// Copies the representation with memcpy; a cast to uint32_t would convert the number and lose the
// pattern.
uint32_t FieldBits(float field) {
  uint32_t bits = 0;
  std::memcpy(&bits, &field, sizeof(bits));
  return bits;
}

float FieldOf(uint32_t bits) {
  float field = 0.0f;
  std::memcpy(&field, &bits, sizeof(field));
  return field;
}

// The option is an index into bit_values, whose patterns together cover 0x7. Option 2 on 0x13
// keeps 0x10 and adds 0x4, giving 0x14.
TEST(SettingRecord, BitFieldWriteReplacesOnlyTheBitsItsPatternsUse) {
  const struct {
    const char* name;
    int32_t value_as_int;
    float default_value;
    uint32_t before;
    uint32_t after;
  } cases[] = {
      {"option 2 clears bits 0 and 1, sets 2, keeps 4", 2, 0.0f, 0x13, 0x14},
      {"option 0 on an empty field", 0, 0.0f, 0x00, 0x01},
      {"unused high bits survive", 1, 0.0f, 0xF0000005, 0xF0000002},
      {"invalid option falls back to the default", 7, 1.0f, 0x13, 0x12},
      {"negative option falls back to the default", -1, 2.0f, 0x03, 0x04},
      {"no valid option or default leaves the field", 9, 8.0f, 0x13, 0x13},
  };
  for (const auto& c : cases) {
    float field = FieldOf(c.before);
    // The constant 1234 from parse would show up in the field if a bit-field write went through
    // parse.
    Setting row{.binding = &field,
                .value_type = SettingValueType::INTEGER,
                .default_value = c.default_value,
                .bit_values = {0x1, 0x2, 0x4},
                .parse = [](float) { return 1234.0f; }};
    row.value_as_int = c.value_as_int;
    row.Write();
    EXPECT_EQ(FieldBits(field), c.after) << c.name;
  }
}

// The capacity includes the terminator: 8 leaves room for seven characters, 6 just holds "exact",
// and 1 stores an empty string.
TEST(SettingRecord, TextWriteFillsTheCallersBufferWithinItsCapacity) {
  const struct {
    const char* text;
    size_t capacity;
    const char* stored;
  } cases[] = {
      {"twelve chars", 8, "twelve "},
      {"abc", 8, "abc"},
      {"exact", 6, "exact"},
      {"anything", 1, ""},
  };
  for (const auto& c : cases) {
    char buffer[16];
    // The filler turns the byte just after the capacity into a guard; the largest capacity is 8,
    // so that index stays inside the 16 bytes.
    std::memset(buffer, '#', sizeof(buffer));
    float bound = 5.0f;
    Setting row{.binding = &bound,
                .text_buffer = buffer,
                .text_buffer_size = c.capacity,
                .value_type = SettingValueType::TEXT_INPUT};
    row.text_value = c.text;
    row.Write();
    EXPECT_STREQ(buffer, c.stored) << c.text;
    EXPECT_EQ(buffer[c.capacity], '#') << "wrote past the capacity for " << c.text;
    EXPECT_EQ(row.GetText(), c.stored) << c.text;
    EXPECT_EQ(bound, 5.0f) << "a text row has no number to bind";
  }
}

// With no terminator in the array, the size alone can stop the read after six characters.
TEST(SettingRecord, TextIsReadFromTheBufferWithoutPassingItsEnd) {
  char buffer[6] = {'a', 'b', 'c', 'd', 'e', 'f'};  // no terminator
  Setting row{.text_buffer = buffer,
              .text_buffer_size = sizeof(buffer),
              .value_type = SettingValueType::TEXT_INPUT};
  row.text_value = "ignored";
  EXPECT_EQ(row.GetText(), "abcdef");

  // A size of zero makes GetText fall back to text_value even though the buffer pointer is still
  // set.
  row.text_buffer_size = 0;
  EXPECT_EQ(row.GetText(), "ignored");
}

}  // namespace
}  // namespace luxara::testing
