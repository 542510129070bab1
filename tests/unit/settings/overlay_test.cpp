// The overlay panel: what it draws for each row, the preset selector, and when it saves.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tests/unit/settings/settings_fixture.h"
#include "utils/use_reason.h"

namespace luxara::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::Pair;

// Reset buttons share this label, so a test that clicks one names its row through the ID scope,
// such as ##ResetStrength.
constexpr const char* kResetGlyph = "\xEF\x83\xA2";

// The calls of the trace whose names are in `names`, as text.
std::vector<std::string> TraceOf(const RecordingImGui& imgui,
                                 std::initializer_list<std::string_view> names) {
  std::vector<std::string> trace;
  for (const auto& call : imgui.calls()) {
    // Calls keep their order and the rest are left out, so ElementsAre on the result checks the
    // sequence among the named calls and fails on an extra one.
    if (std::find(names.begin(), names.end(), call.name) != names.end()) {
      trace.push_back(call.ToString());
    }
  }
  return trace;
}

// Supplies three rows that differ in what the panel must treat differently: a resettable float, a
// resettable integer and a global row without reset. A test puts pointers to the rows it wants
// into table_, calls Attach, and then draws frames against the fake host and the recording ImGui.
// The bound floats are separate from the rows' values, so a test can tell whether a change was
// also written through its binding.
class OverlayTest : public SettingsTest {
 protected:
  float peak_bound_ = 0.0f;
  float strength_bound_ = 0.0f;
  float global_bound_ = 0.0f;
  Setting peak_{.key = "Peak",
                .binding = &peak_bound_,
                .default_value = 1000.0f,
                .can_reset = true,
                .label = "Peak Brightness",
                .max = 4000.0f};
  // An integer row keeps its current value in value_as_int, while its default and its binding are
  // floats: the default 50.0f shows as 50 in the row and is written as 50.0f to the binding.
  Setting strength_{.key = "Strength",
                    .binding = &strength_bound_,
                    .value_type = SettingValueType::INTEGER,
                    .default_value = 50.0f,
                    .can_reset = true,
                    .label = "Strength"};
  // can_reset is left out, so this row gets no reset button, and its value is saved in the section
  // luxara instead of a preset's section.
  Setting global_{.key = "Global",
                  .binding = &global_bound_,
                  .default_value = 5.0f,
                  .label = "Global Row",
                  .is_global = true};
};

TEST_F(OverlayTest, OffGreysEveryRowHidesResetButtonsAndSavesNothingThatFrame) {
  table_ = {&peak_, &strength_, &global_};
  int off_calls = 0;
  int changed_calls = 0;
  Attach([&] { ++off_calls; }, [&] { ++changed_calls; });
  // Moved off its default of 1000, so a reset button would have been clickable here if Off did not
  // hide it.
  peak_.value = 2000.0f;

  SelectPreset(0);
  EXPECT_EQ(off_calls, 1);
  EXPECT_EQ(changed_calls, 1);
  EXPECT_THAT(host_.Writes(), IsEmpty());

  imgui_.ScriptSliderFloat("Peak Brightness", 3000.0f);
  DrawFrame();
  for (const char* widget : {"SliderFloat", "SliderInt"}) {
    for (const ImGuiCall* call : imgui_.CallsNamed(widget)) {
      // The preset selector is itself a SliderInt, so it has to be left out of the check that the
      // rows are grey.
      if (call->Arg(0) != "Preset") {
        EXPECT_TRUE(call->disabled) << call->ToString();
      }
    }
  }
  EXPECT_FALSE(imgui_.Find("SliderInt", "Preset")->disabled) << "the selector stays usable";
  EXPECT_EQ(imgui_.Find("Button", kResetGlyph), nullptr);
  // A script is used up when its widget accepts the input, so one still pending shows that the
  // slider refused the move.
  EXPECT_EQ(imgui_.PendingScripts(), 1u) << "a greyed-out slider cannot be moved";
  EXPECT_EQ(peak_.value, 2000.0f);
  EXPECT_THAT(host_.Writes(), IsEmpty());
}

TEST_F(OverlayTest, ResetButtonIsGreyAndDisabledAtDefaultAndAbsentWithoutCanReset) {
  table_ = {&peak_, &strength_, &global_};
  Attach();
  // Changed after Attach, which sets the current values from the stored entries or the defaults
  // and would undo it.
  strength_.value_as_int = 20;  // off its default; Peak stays at 1000
  DrawFrame();

  const auto& calls = imgui_.calls();
  const int peak_reset = imgui_.IndexOf("PushID", "##ResetPeak");
  ASSERT_GE(peak_reset, 5);
  // SameLine, BeginDisabled(true), three greys, then the smaller font and rounding.
  const int begin = imgui_.IndexOf("BeginDisabled", "true");
  ASSERT_GE(begin, 0);
  EXPECT_EQ(calls[static_cast<size_t>(begin) - 1].ToString(), "SameLine(0, -1)");
  EXPECT_EQ(calls[static_cast<size_t>(begin) + 1].ToString(),
            "PushStyleColor(21, (0.6,0.6,0.6,1))");
  EXPECT_EQ(calls[static_cast<size_t>(begin) + 2].ToString(),
            "PushStyleColor(22, (0.7,0.7,0.7,1))");
  EXPECT_EQ(calls[static_cast<size_t>(begin) + 3].ToString(),
            "PushStyleColor(23, (0.8,0.8,0.8,1))");
  EXPECT_EQ(calls[static_cast<size_t>(begin) + 4].ToString(), "PushFont(true, 12)");
  EXPECT_EQ(calls[static_cast<size_t>(begin) + 5].ToString(), "PushStyleVar(12, 24)");
  EXPECT_EQ(calls[static_cast<size_t>(begin) + 6].ToString(), "SetCursorPos((8,10))");
  // The button is the call right after its PushID, which ties it to its row although the glyph is
  // the same for both buttons.
  const ImGuiCall& peak_button = calls[static_cast<size_t>(peak_reset) + 1];
  EXPECT_EQ(peak_button.ToString(), std::string("Button(") + kResetGlyph + ", (0,0))");
  EXPECT_TRUE(peak_button.disabled);

  const int strength_reset = imgui_.IndexOf("PushID", "##ResetStrength");
  ASSERT_GE(strength_reset, 0);
  const ImGuiCall& strength_button = calls[static_cast<size_t>(strength_reset) + 1];
  EXPECT_EQ(strength_button.name, "Button");
  EXPECT_FALSE(strength_button.disabled);
  // Peak's button accounts for all three greys, so Strength's active button was drawn in the
  // normal colours.
  EXPECT_EQ(imgui_.CallsNamed("PushStyleColor").size(), 3u) << "greys only for the row at default";

  EXPECT_EQ(imgui_.Find("PushID", "##ResetGlobal"), nullptr);
  EXPECT_EQ(imgui_.CallsNamed("Button").size(), 2u);
}

TEST_F(OverlayTest, ResetButtonRestoresTheDefaultAndSaves) {
  table_ = {&peak_, &strength_, &global_};
  Attach();
  strength_.value_as_int = 20;
  int changes = 0;
  std::pair<float, float> reported;
  strength_.on_change_value = [&](float previous, float current) {
    ++changes;
    reported = {previous, current};
  };
  // Both reset buttons carry the same glyph; the ID scope directs this click to Strength's.
  imgui_.ScriptButton(kResetGlyph, "##ResetStrength");
  DrawFrame();
  EXPECT_EQ(strength_.value_as_int, 50);
  // The reset also goes through the binding, so code reading the bound float sees the default
  // without a further step.
  EXPECT_EQ(strength_bound_, 50.0f);
  EXPECT_EQ(changes, 1);
  // The callback receives the value before the reset, 20, and the default after it, 50, as floats
  // even for an integer row.
  EXPECT_EQ(reported, std::make_pair(20.0f, 50.0f));
  EXPECT_EQ(host_.Stored("luxara-preset1", "Strength"), "50");
}

TEST_F(OverlayTest, ADisabledResetButtonCannotBeClicked) {
  table_ = {&peak_};
  Attach();
  imgui_.ScriptButton(kResetGlyph, "##ResetPeak");
  DrawFrame();
  EXPECT_EQ(imgui_.PendingScripts(), 1u);
  EXPECT_THAT(host_.Writes(), IsEmpty());
}

// B follows A in the same group and shares its line. D names that group again, but C stands
// between them, so D starts a new line, and E is next to D but in another group. Comparing with
// the previous row, not with any earlier one, gives a single SameLine.
TEST_F(OverlayTest, OnlyAdjacentRowsOfOneGroupShareALine) {
  Setting a{.value_type = SettingValueType::BUTTON, .label = "A", .group = "button-line-1"};
  Setting b{.value_type = SettingValueType::BUTTON, .label = "B", .group = "button-line-1"};
  Setting c{.value_type = SettingValueType::BUTTON, .label = "C"};
  Setting d{.value_type = SettingValueType::BUTTON, .label = "D", .group = "button-line-1"};
  Setting e{.value_type = SettingValueType::BUTTON, .label = "E", .group = "button-line-2"};
  table_ = {&a, &b, &c, &d, &e};
  Attach();
  DrawFrame();
  EXPECT_THAT(TraceOf(imgui_, {"SameLine", "Button"}),
              ElementsAre("Button(A, (0,0))", "SameLine(0, -1)", "Button(B, (0,0))",
                          "Button(C, (0,0))", "Button(D, (0,0))", "Button(E, (0,0))"));
}

TEST_F(OverlayTest, OptionRowsShowTheOptionNameAndTakeNoTypedInput) {
  const struct {
    const char* name;
    SettingValueType type;
    std::vector<std::string> labels;
    int32_t value;
    bool logarithmic;
    float min;
    // The expected text lists label, value, minimum, maximum, format and flags. With labels the
    // range is 0 to the label count minus one, so three labels give 0 to 2, and the format is the
    // chosen label. A value with no label, such as 5 of 2, falls back to the number format. A
    // logarithmic row adds 32 to the flags, turning 128 into 160.
    const char* call;
  } cases[] = {
      {"integer option",
       SettingValueType::INTEGER,
       {"Vanilla", "Vanilla+", "LuxaraDRT"},
       1,
       false,
       0.0f,
       "SliderInt(Row, 1, 0, 2, Vanilla+, 128)"},
      {"logarithmic option",
       SettingValueType::INTEGER,
       {"Low", "High"},
       0,
       true,
       0.0f,
       "SliderInt(Row, 0, 0, 1, Low, 160)"},
      {"option out of range shows the number",
       SettingValueType::INTEGER,
       {"Low", "High"},
       5,
       false,
       0.0f,
       "SliderInt(Row, 5, 0, 1, %.0f, 128)"},
      {"integer without labels",
       SettingValueType::INTEGER,
       {},
       7,
       false,
       2.5f,
       "SliderInt(Row, 7, 2, 30, %.0f, 128)"},
      {"boolean on",
       SettingValueType::BOOLEAN,
       {},
       1,
       false,
       0.0f,
       "SliderInt(Row, 1, 0, 1, On, 128)"},
      {"boolean off",
       SettingValueType::BOOLEAN,
       {},
       0,
       false,
       0.0f,
       "SliderInt(Row, 0, 0, 1, Off, 128)"},
      {"boolean with labels",
       SettingValueType::BOOLEAN,
       {"Hidden", "Shown"},
       1,
       false,
       0.0f,
       "SliderInt(Row, 1, 0, 1, Shown, 128)"},
  };
  for (const auto& c : cases) {
    Setting row{.key = "Row", .value_type = c.type, .label = "Row"};
    row.labels = c.labels;
    row.min = c.min;
    // The fraction shows that integer sliders cut their limits off: with a minimum of 2.5 the
    // unlabelled row runs from 2 to 30. Rows with labels and booleans ignore both limits.
    row.max = 30.9f;
    row.logarithmic = c.logarithmic;
    table_ = {&row};
    Attach();
    row.value_as_int = c.value;
    DrawFrame();
    const ImGuiCall* call = imgui_.Find("SliderInt", "Row");
    ASSERT_NE(call, nullptr) << c.name;
    EXPECT_EQ(call->ToString(), c.call) << c.name;
    // The table points at a row local to this loop, so the settings are detached before the row
    // goes out of scope.
    settings::Use(utils::kDetach, nullptr, nullptr, {}, {});
  }
}

TEST_F(OverlayTest, EachRowKindDrawsItsWidget) {
  char buffer[8] = "abc";
  const struct {
    const char* name;
    Setting row;
    const char* widget;
    // The string-backed text row passes size 1, its empty text plus the terminator, and adds
    // 4194304 to the row's own flag 2. The buffer-backed row passes its fixed 8 bytes and its flag
    // unchanged.
    const char* call;
  } cases[] = {
      {"float",
       Setting{.value_type = SettingValueType::FLOAT,
               .default_value = 1000,
               .label = "Peak",
               .max = 4000,
               .format = "%.0f nits",
               .logarithmic = true},
       "SliderFloat", "SliderFloat(Peak, 1000, 0, 4000, %.0f nits, 32)"},
      {"negative zero shows as zero",
       Setting{.value_type = SettingValueType::FLOAT,
               .default_value = -0.0f,
               .label = "Gain",
               .min = -1,
               .max = 1,
               .format = "%.2f"},
       "SliderFloat", "SliderFloat(Gain, 0, -1, 1, %.2f, 0)"},
      {"button", Setting{.value_type = SettingValueType::BUTTON, .label = "Go"}, "Button",
       "Button(Go, (0,0))"},
      {"label text",
       Setting{.value_type = SettingValueType::LABEL_TEXT, .label = "Version", .labels = {"1.2"}},
       "LabelText", "LabelText(Version, 1.2)"},
      {"label text without value",
       Setting{.value_type = SettingValueType::LABEL_TEXT, .label = "Version"}, "LabelText",
       "LabelText(Version, )"},
      {"bullet text", Setting{.value_type = SettingValueType::BULLET_TEXT, .label = "Point"},
       "BulletText", "BulletText(Point)"},
      {"wrapped text is not a format",
       Setting{.value_type = SettingValueType::WRAPPED_TEXT, .label = "100% sure"}, "TextWrapped",
       "TextWrapped(100% sure)"},
      {"text", Setting{.value_type = SettingValueType::TEXT, .label = "Plain"}, "Text",
       "Text(Plain)"},
      {"text into a buffer",
       Setting{.text_buffer = buffer,
               .text_buffer_size = sizeof(buffer),
               .value_type = SettingValueType::TEXT_INPUT,
               .label = "Name",
               .hint = "type",
               .input_flags = 2},
       "InputTextWithHint", "InputTextWithHint(Name, type, abc, 8, 2, false)"},
      {"text into a string",
       Setting{.value_type = SettingValueType::TEXT_INPUT,
               .label = "Name",
               .hint = "type",
               .input_flags = 2},
       "InputTextWithHint", "InputTextWithHint(Name, type, , 1, 4194306, true)"},
  };
  for (const auto& c : cases) {
    // The cases are const, while attaching and drawing need a row that can be changed.
    Setting row = c.row;
    table_ = {&row};
    Attach();
    if (row.value_type == SettingValueType::TEXT_INPUT && row.text_buffer != nullptr) {
      // Attach gives the row its default text, which is empty here, so the buffer is filled again
      // to have something to draw. The text and its terminator take 4 of the 8 bytes.
      std::strcpy(buffer, "abc");
    }
    DrawFrame();
    const ImGuiCall* call = imgui_.Find(c.widget, row.label);
    ASSERT_NE(call, nullptr) << c.name;
    EXPECT_EQ(call->ToString(), c.call) << c.name;
    EXPECT_EQ(call->id_scope, "##Key" + row.label) << c.name << ": keyless rows use the label";
    settings::Use(utils::kDetach, nullptr, nullptr, {}, {});
  }
}

// ImGui ties a tooltip to the last item drawn, so it has to come straight after the widget and
// before the reset button, whose own PopID follows it in the trace. The percent sign in Peak's
// text must come through unchanged, which it would not if the text were used as a format.
TEST_F(OverlayTest, TooltipFollowsTheWidgetAsPlainText) {
  peak_.tooltip = "100% of the display's peak";
  Setting note{.value_type = SettingValueType::TEXT, .label = "Note", .tooltip = "about"};
  table_ = {&peak_, &note};
  Attach();
  DrawFrame();
  EXPECT_THAT(TraceOf(imgui_, {"SliderFloat", "PopID", "SetItemTooltip", "Text"}),
              ElementsAre("SliderFloat(Peak Brightness, 1000, 0, 4000, %.0f, 0)", "PopID()",
                          "SetItemTooltip(100% of the display's peak)", "PopID()", "Text(Note)",
                          "PopID()", "SetItemTooltip(about)"));
}

TEST_F(OverlayTest, HiddenFirstRowIsSkippedAndTheSelectorSitsAboveTheFirstVisibleRow) {
  // The draw callback counts its calls, so the test sees that a hidden row's callback is not run,
  // beyond the row being absent from the trace.
  int hidden_draws = 0;
  Setting hidden{.value_type = SettingValueType::CUSTOM,
                 .label = "Output Mode",
                 .on_draw = [&](const imgui::FunctionTable&) { return ++hidden_draws > 0; },
                 .is_visible = [] { return false; }};
  Setting header{.value_type = SettingValueType::TEXT, .label = "Header", .above_presets = true};
  peak_.section = "Tone Mapping";
  strength_.section = "Tone Mapping";
  // The hidden row comes first, so a selector placed by table position would land above the
  // header. It belongs before Peak, the first visible row not marked above_presets. Peak and
  // Strength share a section and get one tree node between them.
  table_ = {&hidden, &header, &peak_, &strength_};
  Attach();
  DrawFrame();
  EXPECT_EQ(hidden_draws, 0);
  EXPECT_EQ(imgui_.Find("PushID", "##KeyOutput Mode"), nullptr);
  EXPECT_THAT(TraceOf(imgui_, {"Text", "SliderInt", "TreeNodeEx", "SliderFloat"}),
              ElementsAre("Text(Header)", "SliderInt(Preset, 1, 0, 3, Preset #1, 128)",
                          "TreeNodeEx(Tone Mapping, 4128, true)",
                          "SliderFloat(Peak Brightness, 1000, 0, 4000, %.0f, 0)",
                          "SliderInt(Strength, 50, 0, 100, %.0f, 128)"));
}

TEST_F(OverlayTest, SelectorIsDrawnLastWhenEveryRowStaysAbovePresets) {
  Setting header{.value_type = SettingValueType::TEXT, .label = "Header", .above_presets = true};
  // No row below the presets exists to trigger the selector, so it has to be drawn after the loop
  // over the rows.
  table_ = {&header};
  Attach();
  DrawFrame();
  EXPECT_THAT(TraceOf(imgui_, {"Text", "SliderInt"}),
              ElementsAre("Text(Header)", "SliderInt(Preset, 1, 0, 3, Preset #1, 128)"));
}

TEST_F(OverlayTest, SectionsOpenAsTreeNodesAndClosedSectionsDrawNoRows) {
  // Without a section this row is drawn outside any tree node.
  Setting lead{.label = "Lead"};
  Setting a1{.label = "A1", .section = "Tone"};
  Setting a2{.label = "A2", .section = "Tone"};
  Setting b1{.label = "B1", .section = "Grade"};
  Setting b2{.label = "B2", .section = "Grade", .has_tint = true};
  Setting c1{.label = "C1", .section = "Fx"};
  b2.tint = 0x00FF00;
  table_ = {&lead, &a1, &a2, &b1, &b2, &c1};
  Attach();
  // ImGui wants TreePop only for a node that returned open, so the expected trace has no TreePop,
  // Unindent or Indent for Grade.
  imgui_.SetTreeNodeOpen("Grade", false);
  DrawFrame();
  EXPECT_THAT(
      TraceOf(imgui_, {"TreeNodeEx", "TreePop", "Indent", "Unindent", "SliderFloat"}),
      ElementsAre("SliderFloat(Lead, 0, 0, 100, %.0f, 0)", "TreeNodeEx(Tone, 4128, true)",
                  "Unindent(0)", "SliderFloat(A1, 0, 0, 100, %.0f, 0)",
                  "SliderFloat(A2, 0, 0, 100, %.0f, 0)", "Indent(0)", "TreePop()",
                  "TreeNodeEx(Grade, 4128, false)", "TreeNodeEx(Fx, 4128, true)", "Unindent(0)",
                  "SliderFloat(C1, 0, 0, 100, %.0f, 0)", "Indent(0)", "TreePop()"));
  // None of these rows has a reset button, so the count comes entirely from the twelve widget
  // colours of B2.
  EXPECT_EQ(imgui_.CallsNamed("PushStyleColor").size(), 12u)
      << "a row of a closed section still pushes and pops its tint";
}

// Once the mod names the sections that start open, the others start closed (and draw no rows);
// a detach forgets the names, so the next attach opens every section again.
TEST_F(OverlayTest, SectionsTheModDoesNotNameStartClosed) {
  Setting a1{.label = "A1", .section = "Tone"};
  Setting b1{.label = "B1", .section = "Analysis"};
  table_ = {&a1, &b1};
  // Set before Attach so that the names are in place for the first frame. An open section has
  // flags 4128, and one that is not named lacks the default-open 32, leaving 4096.
  settings::SetSectionsOpenByDefault({"Tone"});
  Attach();
  imgui_.SetTreeNodeOpen("Analysis", false);
  DrawFrame();
  EXPECT_THAT(TraceOf(imgui_, {"TreeNodeEx", "SliderFloat"}),
              ElementsAre("TreeNodeEx(Tone, 4128, true)", "SliderFloat(A1, 0, 0, 100, %.0f, 0)",
                          "TreeNodeEx(Analysis, 4096, false)"));

  settings::Use(utils::kDetach, nullptr, nullptr, {}, {});
  imgui_.ClearCalls();
  Attach();
  DrawFrame();
  // The fake still reports Analysis as closed because the test closed it there; the flags 4128 are
  // what show that it would start open again.
  EXPECT_THAT(TraceOf(imgui_, {"TreeNodeEx"}),
              ElementsAre("TreeNodeEx(Tone, 4128, true)", "TreeNodeEx(Analysis, 4128, false)"));
}

// Gives the HSV hue from 0 up to 1. For orange (1, 0.502, 0) red is highest and the range is 1, so
// the sector is 0.502 and the hue about 0.084. Adding 6 before fmod keeps a red with more blue
// than green from going negative: (1, 0, 1) gives sector 5. A grey has no hue and returns 0, which
// also avoids dividing by zero.
float Hue(const imgui::ImVec4& c) {
  const float high = std::max({c.x, c.y, c.z});
  const float range = high - std::min({c.x, c.y, c.z});
  if (range <= 0.0f) {
    return 0.0f;
  }
  float sector = high == c.x   ? std::fmod((c.y - c.z) / range + 6.0f, 6.0f)
                 : high == c.y ? (c.z - c.x) / range + 2.0f
                               : (c.x - c.y) / range + 4.0f;
  return sector / 6.0f;
}

// HSV saturation, the spread of the channels relative to the highest one; black returns 0 instead
// of dividing by zero.
float Saturation(const imgui::ImVec4& c) {
  const float high = std::max({c.x, c.y, c.z});
  return high > 0.0f ? (high - std::min({c.x, c.y, c.z})) / high : 0.0f;
}

TEST_F(OverlayTest, TintTakesTheHueForWidgetsAndTheColourForTexts) {
  Setting text{.value_type = SettingValueType::TEXT, .label = "Caption", .has_tint = true};
  text.tint = 0xFF8000;  // orange: green at 128/255 of red
  // Red is full and blue is zero, so the hue is green's share, 128 / 255, divided by the six
  // sectors: about 0.0837.
  const float kTintHue = (128.0f / 255.0f) / 6.0f;
  peak_.has_tint = true;
  peak_.tint = 0xFF8000;
  table_ = {&text, &peak_};
  Attach();
  // Copied before the frame, because the widget tints are derived from the style's own colours and
  // are compared with them below.
  std::vector<imgui::ImVec4> original;
  for (int index = 0; index < imgui::ImGuiCol_COUNT; ++index) {
    original.push_back(imgui_.colour(index));
  }
  DrawFrame();

  const auto& pushed = imgui_.PushedColours();
  ASSERT_EQ(pushed.size(), 2u + 12u + 3u) << "text tint, widget tint, greys of the reset button";
  // A text row takes the tint's red, green and blue as they are, for colour indices 0 and 1, but
  // keeps the alpha of the style.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(pushed[i].index, static_cast<int>(i));
    EXPECT_FLOAT_EQ(pushed[i].colour.x, 1.0f);
    EXPECT_FLOAT_EQ(pushed[i].colour.y, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(pushed[i].colour.z, 0.0f);
    EXPECT_EQ(pushed[i].colour.w, original[i].w);
  }
  // These are style colour indices in the order they are pushed, which is not ascending: 23 comes
  // before 22.
  const int widget_order[] = {7, 8, 9, 19, 20, 21, 23, 22, 53, 24, 25, 26};
  for (size_t i = 0; i < 12; ++i) {
    const auto& [index, colour] = pushed[2 + i];
    const auto& before = original[static_cast<size_t>(index)];
    EXPECT_EQ(index, widget_order[i]);
    // Just the hue is replaced; saturation, brightness and alpha must match the original. A grey
    // would give hue 0 here, so the fake style needs real colours at these indices.
    EXPECT_NEAR(Hue(colour), kTintHue, 1e-4f) << index;
    EXPECT_NEAR(Saturation(colour), Saturation(before), 1e-4f) << index;
    EXPECT_NEAR(std::max({colour.x, colour.y, colour.z}), std::max({before.x, before.y, before.z}),
                1e-5f)
        << index;
    EXPECT_EQ(colour.w, before.w) << index;
  }
  // The pops mirror the nesting: the text row's two, then the three greys of the reset button
  // drawn inside Peak's tint, and last the twelve of that tint.
  EXPECT_THAT(TraceOf(imgui_, {"PopStyleColor"}),
              ElementsAre("PopStyleColor(2)", "PopStyleColor(3)", "PopStyleColor(12)"));
}

TEST_F(OverlayTest, AChangeWritesRunsItsCallbacksAndSavesPresetAndGlobalRows) {
  std::vector<std::string> events;
  // The transform applies to the binding alone: 3000 becomes 30 there, while the row and the
  // stored text keep 3000.
  peak_.parse = [](float nits) { return nits / 100.0f; };
  peak_.on_change = [&] { events.push_back("change " + std::to_string(int(peak_.value))); };
  peak_.on_change_value = [&](float previous, float current) {
    // Reading the binding inside the callback shows that it is written before the callback runs,
    // since it already holds 30.
    events.push_back("value " + std::to_string(int(previous)) + " " + std::to_string(int(current)) +
                     " bound " + std::to_string(int(peak_bound_)));
  };
  table_ = {&peak_, &strength_, &global_};
  Attach();
  imgui_.ScriptSliderFloat("Peak Brightness", 3000.0f);
  DrawFrame();
  EXPECT_THAT(events, ElementsAre("change 3000", "value 1000 3000 bound 30"));
  EXPECT_EQ(peak_bound_, 30.0f);
  // One changed row saves its whole preset and then the global rows, so the untouched Strength and
  // Global are written as well.
  EXPECT_THAT(host_.Writes(),
              ElementsAre(Pair("luxara-preset1", "Peak"), Pair("luxara-preset1", "Strength"),
                          Pair("luxara", "Global")));
  EXPECT_EQ(host_.Stored("luxara-preset1", "Peak"), "3000");

  host_.ClearWrites();
  DrawFrame();
  EXPECT_THAT(host_.Writes(), IsEmpty()) << "a frame without a change saves nothing";
}

TEST_F(OverlayTest, ButtonsAndCustomRowsCountAsChangedOnlyWhenTheySaySo) {
  const struct {
    const char* name;
    SettingValueType type;
    bool reports_change;
  } cases[] = {
      {"button whose action declines", SettingValueType::BUTTON, false},
      {"button whose action accepts", SettingValueType::BUTTON, true},
      {"custom row unchanged", SettingValueType::CUSTOM, false},
      {"custom row changed", SettingValueType::CUSTOM, true},
  };
  for (const auto& c : cases) {
    // A Global entry left by an earlier case would make the later check for a save pass without
    // one.
    host_.Reset();
    int on_change_calls = 0;
    const imgui::FunctionTable* drawn_with = nullptr;
    // Both callbacks are set in each case, and the row's type decides which one the panel uses:
    // on_click for a button, on_draw for a custom row.
    Setting row{.value_type = c.type,
                .label = "Action",
                .on_change = [&] { ++on_change_calls; },
                .on_click = [&] { return c.reports_change; },
                .on_draw =
                    [&](const imgui::FunctionTable& ui) {
                      drawn_with = &ui;
                      return c.reports_change;
                    }};
    table_ = {&row, &global_};
    Attach();
    if (c.type == SettingValueType::BUTTON) {
      imgui_.ScriptButton("Action");
    }
    DrawFrame();
    EXPECT_EQ(on_change_calls, c.reports_change ? 1 : 0) << c.name;
    // The row has no key of its own to store, so an entry for Global is the sign that the frame
    // saved.
    EXPECT_EQ(host_.Stored("luxara", "Global").has_value(), c.reports_change) << c.name;
    if (c.type == SettingValueType::CUSTOM) {
      EXPECT_EQ(drawn_with, &imgui_.table()) << c.name << ": drawn with the overlay's table";
    }
    settings::Use(utils::kDetach, nullptr, nullptr, {}, {});
  }
}

TEST_F(OverlayTest, TextInputsTakeTheTypedTextAndReportIt) {
  const struct {
    const char* name;
    bool buffered;
    const char* typed;
    // The buffer holds 8 bytes including the terminator, so the longer text is cut to its first 7
    // characters, ending in the space after much. A string-backed row grows to take the whole
    // text.
    const char* stored;
  } cases[] = {
      {"string grows", false, "a much longer name than before", "a much longer name than before"},
      {"string shrinks", false, "ab", "ab"},
      {"buffer keeps its capacity", true, "a much longer name", "a much "},
      {"buffer shrinks", true, "ab", "ab"},
  };
  for (const auto& c : cases) {
    host_.Reset();
    char buffer[8] = {};
    std::vector<std::pair<std::string, std::string>> reported;
    Setting row{.key = "Name",
                .value_type = SettingValueType::TEXT_INPUT,
                .default_text = "start",
                .label = "Name",
                .on_change_text = [&](std::string_view previous, std::string_view current) {
                  // The views are copied into strings because the text behind them may change once
                  // the callback returns.
                  reported.emplace_back(previous, current);
                }};
    if (c.buffered) {
      row.text_buffer = buffer;
      row.text_buffer_size = sizeof(buffer);
    }
    table_ = {&row};
    Attach();
    ASSERT_EQ(row.GetText(), "start");
    imgui_.ScriptInputText("Name", c.typed);
    DrawFrame();
    // text_value must agree with the buffer, so a buffered row records the shortened text and not
    // what was typed.
    EXPECT_EQ(row.text_value, c.stored) << c.name;
    EXPECT_EQ(row.GetText(), c.stored) << c.name;
    EXPECT_THAT(reported, ElementsAre(Pair("start", c.stored))) << c.name;
    EXPECT_EQ(host_.Stored("luxara-preset1", "Name"), c.stored) << c.name;
    settings::Use(utils::kDetach, nullptr, nullptr, {}, {});
  }
}

TEST_F(OverlayTest, AChangeOnAPresetChangeFrameWaitsForTheNextChange) {
  host_.Store("luxara-preset2", "Strength", "10");
  table_ = {&peak_, &strength_, &global_};
  Attach();
  // The switch and the slider move happen in the same frame. The selector is drawn above Peak, so
  // preset 2 is already current when Peak changes.
  imgui_.ScriptSliderInt("Preset", 2);
  imgui_.ScriptSliderFloat("Peak Brightness", 3000.0f);
  DrawFrame();
  EXPECT_EQ(settings::CurrentPreset(), 2);
  EXPECT_EQ(strength_.value_as_int, 10) << "the preset's rows were loaded";
  EXPECT_EQ(peak_.value, 3000.0f);
  // Peak's new value lives in memory alone after this frame; nothing has been written under either
  // preset.
  EXPECT_THAT(host_.Writes(), IsEmpty());

  imgui_.ScriptSliderInt("Strength", 11);
  DrawFrame();
  // Moving Strength saves the whole preset, which is how Peak's value from the earlier frame
  // finally reaches the host.
  EXPECT_EQ(host_.Stored("luxara-preset2", "Peak"), "3000");
  EXPECT_EQ(host_.Stored("luxara-preset2", "Strength"), "11");
}

TEST_F(OverlayTest, AChangeUnderPresetTwoRewritesEveryStoredRowOfItsSectionAndTheGlobals) {
  float unnamed_bound = 0.0f;
  // It has a binding but no key, so there is no name to store it under and it is missing from the
  // writes.
  Setting unnamed{.binding = &unnamed_bound, .label = "Unnamed"};
  // A key alone does not make a row stored: Button and Note have keys too, but their types hold no
  // value to save.
  Setting button{.key = "Button", .value_type = SettingValueType::BUTTON, .label = "Button"};
  Setting name{.key = "Name", .value_type = SettingValueType::TEXT_INPUT, .label = "Name"};
  Setting note{.key = "Note", .value_type = SettingValueType::TEXT, .label = "Note"};
  table_ = {&peak_, &unnamed, &strength_, &button, &global_, &name, &note};
  Attach();
  SelectPreset(2);
  // Assigned directly, so no change is reported for this row; it is saved because the move of
  // Strength rewrites the whole section.
  name.text_value = "custom";
  host_.ClearWrites();
  imgui_.ScriptSliderInt("Strength", 60);
  DrawFrame();
  // Global is written last although it stands before Name in the table, so the preset's rows and
  // the global rows are saved in separate passes.
  EXPECT_THAT(host_.Writes(),
              ElementsAre(Pair("luxara-preset2", "Peak"), Pair("luxara-preset2", "Strength"),
                          Pair("luxara-preset2", "Name"), Pair("luxara", "Global")));
  EXPECT_THAT(host_.Section("luxara-preset2"),
              ElementsAre(Pair("Name", "custom"), Pair("Peak", "1000"), Pair("Strength", "60")));
  EXPECT_THAT(host_.Section("luxara-preset1"), IsEmpty());
}

TEST_F(OverlayTest, OffThenPresetOneRestoresTheStoredValues) {
  host_.Store("luxara-preset1", "Peak", "2500");
  host_.Store("luxara-preset1", "Strength", "30");
  table_ = {&peak_, &strength_, &global_};
  // The callback for Off supplies its own values. UpdateSettings writes them to the rows and their
  // bindings but not to the host, so the stored 2500 and 30 are still there to be loaded again.
  Attach([] { settings::UpdateSettings({{"Peak", 100.0f}, {"Strength", 0.0f}}); });
  ASSERT_EQ(peak_.value, 2500.0f);

  SelectPreset(0);
  EXPECT_EQ(peak_.value, 100.0f);
  EXPECT_EQ(peak_bound_, 100.0f);
  EXPECT_EQ(strength_.value_as_int, 0);

  SelectPreset(1);
  EXPECT_EQ(peak_.value, 2500.0f);
  EXPECT_EQ(peak_bound_, 2500.0f);
  EXPECT_EQ(strength_.value_as_int, 30);
  EXPECT_THAT(host_.Writes(), IsEmpty()) << "switching presets never saves";
}

TEST_F(OverlayTest, UnderOffACustomRowsChangeSavesOnlyTheGlobalRows) {
  // Its draw callback reports a change on each frame, which gives a change even under Off, where
  // the sliders are greyed out.
  Setting custom{.value_type = SettingValueType::CUSTOM,
                 .label = "Custom",
                 .on_draw = [](const imgui::FunctionTable&) { return true; }};
  table_ = {&peak_, &custom, &global_};
  Attach();
  SelectPreset(0);
  host_.ClearWrites();
  DrawFrame();
  // Off has no section to save into, so Peak is skipped while the global row is still written.
  EXPECT_THAT(host_.Writes(), ElementsAre(Pair("luxara", "Global")));
}

TEST_F(OverlayTest, DisabledRowsAreDrawnInertButKeepTheirResetButtonRules) {
  // Captured by reference and asked again for each frame, so flipping it takes effect without
  // another Attach.
  bool enabled = false;
  peak_.is_enabled = [&] { return enabled; };
  table_ = {&peak_};
  Attach();
  imgui_.ScriptSliderFloat("Peak Brightness", 10.0f);
  DrawFrame();
  EXPECT_TRUE(imgui_.Find("SliderFloat", "Peak Brightness")->disabled);
  // The row is disabled, yet its reset button is still drawn, unlike under Off, which removes the
  // button.
  EXPECT_NE(imgui_.Find("PushID", "##ResetPeak"), nullptr);
  EXPECT_EQ(peak_.value, 1000.0f);

  enabled = true;
  DrawFrame();
  EXPECT_FALSE(imgui_.Find("SliderFloat", "Peak Brightness")->disabled);
  // The move scripted before the first frame was still waiting and is taken once the slider
  // accepts input.
  EXPECT_EQ(peak_.value, 10.0f);
}

// Dimming alone leaves light text almost as bright: a disabled row's text also takes the style's
// disabled text colour, from its BeginDisabled to its EndDisabled.
TEST_F(OverlayTest, ADisabledRowsTextTakesTheDisabledTextColour) {
  bool enabled = false;
  peak_.is_enabled = [&] { return enabled; };
  table_ = {&peak_};
  Attach();
  imgui_.colour(imgui::ImGuiCol_TextDisabled) = {0.25f, 0.5f, 0.75f, 1.0f};
  DrawFrame();
  const auto& calls = imgui_.calls();
  // The row's own disabled block comes first here; Peak is at its default, so its reset button
  // opens another one later.
  const int begin = imgui_.IndexOf("BeginDisabled", "true");
  ASSERT_GE(begin, 0);
  EXPECT_EQ(calls[static_cast<size_t>(begin) + 1].ToString(),
            "PushStyleColor(0, (0.25,0.5,0.75,1))");
  const int slider = imgui_.IndexOf("SliderFloat", "Peak Brightness");
  EXPECT_GT(slider, begin + 1) << "the row's widget is drawn after the colour is pushed";
  // The colour is popped before the disabled block ends, the reverse of the order in which the two
  // were opened.
  EXPECT_EQ(calls[calls.size() - 2].ToString(), "PopStyleColor(1)");
  EXPECT_EQ(calls.back().name, "EndDisabled");
  EXPECT_EQ(imgui_.UnbalancedStacks(), "");

  enabled = true;
  DrawFrame();
  // The search is for colour index 0, so the greys of the reset button, pushed at 21 to 23, do not
  // match.
  EXPECT_EQ(imgui_.Find("PushStyleColor", "0"), nullptr) << "an enabled row keeps its colours";
}

}  // namespace
}  // namespace luxara::testing
