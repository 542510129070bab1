// The segmented control: choosing with the mouse and keys, its geometry, colours and captions.
#include <gmock/gmock.h>

#include <array>

#include "tests/unit/settings/settings_fixture.h"
#include "utils/segmented_control.h"

namespace luxara::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// The control is run for one frame against a recording ImGui table, with the mouse, focus and key
// state set beforehand, and both the changed value and the recorded draw calls are checked. Run
// clears the old calls first, so every lookup afterwards concerns the latest frame only. The
// expected positions follow from the recorder's fixed metrics: a control 210 pixels wide starting
// at (8,8), and characters 7 pixels wide. The last test reaches the same control through the
// overlay, where a choice must also be bound and saved.
class SegmentedControlTest : public SettingsTest {
 protected:
  // Runs the control once with the recorder's input state; returns whether it changed.
  bool Run(int32_t& value, bool wrap = false) {
    imgui_.ClearCalls();
    const bool changed =
        settings::SegmentedControl(imgui_.table(), "Mode##segments", &value, captions_, wrap);
    EXPECT_EQ(imgui_.UnbalancedStacks(), "");
    return changed;
  }

  // Resolves a colour through the same table the control draws with, at full alpha, so the numbers
  // can be compared directly.
  imgui::ImU32 Colour(imgui::ImGuiCol index) { return imgui_.table().GetColorU32(index, 1.0f); }

  // Takes the first filled rectangles, one per caption, as the segments from left to right. This
  // relies on the control drawing them before any other filled rectangle.
  std::vector<const ImGuiCall*> SegmentRects() {
    std::vector<const ImGuiCall*> rects;
    for (const ImGuiCall* call : imgui_.CallsNamed("AddRectFilled")) {
      if (rects.size() < captions_.size()) {
        rects.push_back(call);
      }
    }
    return rects;
  }

  std::vector<std::string> captions_ = {"Off", "Low", "Mid", "High"};
};

TEST_F(SegmentedControlTest, AClickSelectsTheSegmentUnderTheMouseClampedToTheControl) {
  // The control spans x 8 to 218: three segments of 52 and a last one of 54.
  const struct {
    float mouse_x;
    int32_t selected;
  } cases[] = {{10.0f, 0},  {59.9f, 0},  {60.0f, 1}, {140.0f, 2},
               {217.0f, 3}, {500.0f, 3}, {-50.0f, 0}};
  for (const auto& c : cases) {
    // Starting at 2 means only the click at 140 picks the segment already selected, and it must
    // report no change. A shared edge belongs to the segment on its right: 59.9 gives 0 and 60
    // gives 1. Positions beyond the ends, such as 500 and -50, take the nearest segment.
    int32_t value = 2;
    imgui_.mouse_pos = {c.mouse_x, 12.0f};
    imgui_.ScriptInvisibleButton("##Segments");
    EXPECT_EQ(Run(value), c.selected != 2) << c.mouse_x;
    EXPECT_EQ(value, c.selected) << c.mouse_x;
  }
  int32_t value = 1;
  // The mouse is over the last segment, but no press is scripted for this run, so hovering alone
  // must not select.
  imgui_.mouse_pos = {200.0f, 12.0f};
  EXPECT_FALSE(Run(value)) << "no click, no change";
  EXPECT_EQ(value, 1);
}

TEST_F(SegmentedControlTest, ArrowKeysAndTheDpadStepTheValueWhileFocused) {
  // A step that would leave the range has no effect and must not count as a change. Left and right
  // in the same frame add up to zero, so 1 stays 1.
  const struct {
    const char* name;
    bool focused;
    std::vector<imgui::ImGuiKey> keys;
    int32_t before;
    int32_t after;
  } cases[] = {
      {"left steps down", true, {imgui::ImGuiKey_LeftArrow}, 1, 0},
      {"right steps up", true, {imgui::ImGuiKey_RightArrow}, 1, 2},
      {"d-pad left", true, {imgui::ImGuiKey_GamepadDpadLeft}, 2, 1},
      {"d-pad right", true, {imgui::ImGuiKey_GamepadDpadRight}, 2, 3},
      {"left stops at the first", true, {imgui::ImGuiKey_LeftArrow}, 0, 0},
      {"right stops at the last", true, {imgui::ImGuiKey_RightArrow}, 3, 3},
      {"both cancel", true, {imgui::ImGuiKey_LeftArrow, imgui::ImGuiKey_RightArrow}, 1, 1},
      {"keys ignored without focus", false, {imgui::ImGuiKey_RightArrow}, 1, 1},
  };
  for (const auto& c : cases) {
    imgui_.item_focused = c.focused;
    imgui_.keys_pressed = {c.keys.begin(), c.keys.end()};
    int32_t value = c.before;
    EXPECT_EQ(Run(value), c.before != c.after) << c.name;
    EXPECT_EQ(value, c.after) << c.name;
    // The second argument is the repeat flag, which lets a held key keep stepping. If no key was
    // queried, this loop checks nothing.
    for (const ImGuiCall* call : imgui_.CallsNamed("IsKeyPressed")) {
      EXPECT_EQ(call->Arg(1), "true") << c.name << ": keys repeat";
    }
  }
}

TEST_F(SegmentedControlTest, SegmentsFillTheWidthWithRoundedOuterCornersOnly) {
  int32_t value = 1;
  Run(value);
  const auto rects = SegmentRects();
  ASSERT_EQ(rects.size(), 4u);
  // A quarter of 210 is 52.5, which is rounded down to 52 so that edges fall on whole pixels. The
  // last segment takes the rest: 210 - 3 * 52 = 54, ending at 218.
  const std::array<const char*, 4> spans = {"(8,8) (60,30)", "(60,8) (112,30)", "(112,8) (164,30)",
                                            "(164,8) (218,30)"};
  const std::array<imgui::ImDrawFlags, 4> corners = {
      imgui::ImDrawFlags_RoundCornersLeft, imgui::ImDrawFlags_RoundCornersNone,
      imgui::ImDrawFlags_RoundCornersNone, imgui::ImDrawFlags_RoundCornersRight};
  for (size_t i = 0; i < rects.size(); ++i) {
    EXPECT_EQ(rects[i]->Arg(1) + " " + rects[i]->Arg(2), spans[i]) << i;
    EXPECT_EQ(rects[i]->Arg(4), "2") << "the style's frame rounding";
    EXPECT_EQ(rects[i]->Arg(5), std::to_string(corners[i])) << i;
  }
  // The first outline is the border around the whole control; a focus rectangle, when there is
  // one, comes as a second AddRect call.
  const ImGuiCall* border = imgui_.CallsNamed("AddRect").front();
  EXPECT_EQ(border->ToString(), "AddRect(true, (8,8), (218,30), " +
                                    std::to_string(Colour(imgui::ImGuiCol_Border)) + ", 2, 0, 1)")
      << "a border at least one pixel wide";
  EXPECT_EQ(imgui_.CallsNamed("AddRect").size(), 1u) << "no focus rectangle without focus";

  imgui_.item_focused = true;
  Run(value);
  EXPECT_EQ(imgui_.CallsNamed("AddRect").size(), 2u);
}

TEST_F(SegmentedControlTest, SelectedHoveredAndPressedSegmentsTakeTheirColours) {
  const struct {
    bool pressed;
    imgui::ImGuiCol selected;
    imgui::ImGuiCol hovered;
  } cases[] = {
      {false, imgui::ImGuiCol_SliderGrab, imgui::ImGuiCol_FrameBgHovered},
      {true, imgui::ImGuiCol_SliderGrabActive, imgui::ImGuiCol_FrameBgActive},
  };
  // With 1 selected and the mouse over 3, all three looks appear in one frame. Pressing changes
  // the selected and the hovered segment, while segments 0 and 2 keep the plain frame colour.
  for (const auto& c : cases) {
    imgui_.item_hovered = true;
    imgui_.item_active = c.pressed;
    imgui_.mouse_pos = {200.0f, 12.0f};  // over the last segment
    int32_t value = 1;
    Run(value);
    const auto rects = SegmentRects();
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0]->Arg(3), std::to_string(Colour(imgui::ImGuiCol_FrameBg)));
    EXPECT_EQ(rects[1]->Arg(3), std::to_string(Colour(c.selected)));
    EXPECT_EQ(rects[2]->Arg(3), std::to_string(Colour(imgui::ImGuiCol_FrameBg)));
    EXPECT_EQ(rects[3]->Arg(3), std::to_string(Colour(c.hovered)));
  }
}

TEST_F(SegmentedControlTest, CaptionsAreCentredAndTheVisibleLabelFollows) {
  int32_t value = 0;
  Run(value);
  // Half of the free space goes before the text: 8 + (52 - 21) / 2 = 23.5 across and 8 + (22 - 16)
  // / 2 = 11 down.
  const ImGuiCall* off = imgui_.Find("AddText", "Off");
  ASSERT_NE(off, nullptr);
  // "Off" is 21 pixels wide in a 52-pixel segment at x 8; a 16-pixel line in a 22-pixel frame.
  EXPECT_EQ(off->Arg(3), "(23.5,11)");
  const ImGuiCall* high = imgui_.Find("AddText", "High");
  ASSERT_NE(high, nullptr);
  // The wider last segment counts here: 164 + (54 - 28) / 2 = 177.
  EXPECT_EQ(high->Arg(3), "(177,11)");
  // ImGui hides everything from "##" on, so only "Mode" of the label "Mode##segments" is shown.
  EXPECT_THAT(imgui_.Trace(),
              ::testing::IsSupersetOf(
                  {"SameLine(0, 4)", "AlignTextToFramePadding()", "TextUnformatted(Mode)"}));
  EXPECT_EQ(imgui_.Trace().back(), "EndGroup()");
}

TEST_F(SegmentedControlTest, WrappedCaptionsGrowTheControlToTheirLineCount) {
  // The first caption has 17 characters, or 119 pixels, too many for one line, while "Vanilla
  // Plus" needs 84 and fits. The tallest caption sets the height for all segments, even though "B"
  // needs one line.
  captions_ = {"Vanilla Plus Mode", "B"};
  int32_t value = 0;
  Run(value, /*wrap=*/true);
  // Segments of 105 leave 97 pixels (13 characters) per line: two lines of 16 plus padding.
  EXPECT_EQ(imgui_.Find("InvisibleButton", "##Segments")->Arg(1), "(210,38)");
  EXPECT_NE(imgui_.Find("AddText", "Vanilla Plus"), nullptr);
  EXPECT_NE(imgui_.Find("AddText", "Mode"), nullptr);

  // Without wrapping, the same caption stays in one piece although it is wider than its segment,
  // and the height returns to a single line: 16 + 6 = 22.
  Run(value, /*wrap=*/false);
  EXPECT_EQ(imgui_.Find("InvisibleButton", "##Segments")->Arg(1), "(210,22)");
  EXPECT_NE(imgui_.Find("AddText", "Vanilla Plus Mode"), nullptr);
}

TEST_F(SegmentedControlTest, CaptionsWrapBetweenWordsAndAtLineFeeds) {
  // A line may fill the width exactly, as "a b c" does with 35 pixels. A word wider than the limit
  // is kept whole on its own line. Spaces at the ends are dropped, but a tab inside a line that
  // fits is kept. An empty caption still gives one empty line, so there is a line to draw and
  // measure.
  const struct {
    const char* caption;
    float width;
    std::vector<std::string> lines;
  } cases[] = {
      {"Vanilla Plus", 50.0f, {"Vanilla", "Plus"}},
      {"a b c", 35.0f, {"a b c"}},
      {"Superlongword x", 50.0f, {"Superlongword", "x"}},
      {"One\nTwo", 500.0f, {"One", "Two"}},
      {"  lead\ttab  ", 70.0f, {"lead\ttab"}},
      {"  lead\ttab  ", 50.0f, {"lead", "tab"}},
      {"", 50.0f, {""}},
  };
  for (const auto& c : cases) {
    const auto lines = settings::WrapCaption(imgui_.table(), c.caption, c.width);
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.end()), ElementsAreArray(c.lines))
        << c.caption;
  }
}

TEST_F(SegmentedControlTest, SegmentedRowsChooseThroughTheControlAndSave) {
  float bound = 0.0f;
  Setting mode{.key = "Mode",
               .binding = &bound,
               .value_type = SettingValueType::INTEGER,
               .label = "Mode",
               .labels = {"A", "B", "C"},
               .display_flags = settings::kDisplaySegmented};
  // A boolean has just two states, so its single label is not used and the control shows "Off" and
  // "On" instead.
  Setting toggle{.key = "Toggle",
                 .value_type = SettingValueType::BOOLEAN,
                 .label = "Toggle",
                 .labels = {"Only one"},
                 .display_flags = settings::kDisplaySegmented};
  table_ = {&mode, &toggle};
  Attach();
  imgui_.mouse_pos = {200.0f, 12.0f};
  // Both rows draw a button with the same name, so the press is limited to the one inside the Mode
  // row's ID scope. At x 200 the mouse is over the last of three segments, which selects index 2.
  imgui_.ScriptInvisibleButton("##Segments", "##KeyMode");
  DrawFrame();
  // One click must reach three places in the same frame: the row's value, the bound float and the
  // entry in the current preset's section.
  EXPECT_EQ(mode.value_as_int, 2);
  EXPECT_EQ(bound, 2.0f);
  EXPECT_EQ(host_.Stored("luxara-preset1", "Mode"), "2");
  // The display flag replaces the usual slider rather than adding a control beside it.
  EXPECT_EQ(imgui_.Find("SliderInt", "Mode"), nullptr);
  EXPECT_NE(imgui_.Find("AddText", "Off"), nullptr) << "two-state captions for a boolean";
  EXPECT_NE(imgui_.Find("AddText", "On"), nullptr);
}

}  // namespace
}  // namespace luxara::testing
