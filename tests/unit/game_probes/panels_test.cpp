// The "Output Mode" indicator and the "Game HDR Menu" boxes, drawn through a recording ImGui
// table: which colours mark SDR and HDR, which texts the boxes show, and where things go.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "addon/game_probes.h"
#include "addon/injection.h"
#include "tests/support/recording_imgui.h"

namespace luxara::starbolt {
namespace {

using imgui::ImGuiCol_FrameBg;
using imgui::ImGuiCol_Text;
using imgui::ImGuiCol_TextDisabled;
using testing::FloatText;
using testing::ImGuiCall;
using testing::RecordingImGui;

constexpr char kSdrTooltip[] =
    "HDR is off in the game: the game's own SDR picture passes through untouched.\n"
    "Set automatically by the game's HDR setting.";
constexpr char kHdrTooltip[] =
    "HDR is on in the game: the mod's settings apply.\nSet automatically by the game's HDR "
    "setting.";

class PanelTest : public ::testing::Test {
 protected:
  // The probe values are globals that outlive the fixture, so they go back to zero lest one test's
  // readings show in the next.
  void TearDown() override {
    shaderInjection.gameHdrOn = 0.0f;
    gameMenuPeakNits = 0.0f;
    gamePeakOutputNits = 0.0f;
    gamePaperWhiteNits = 0.0f;
  }

  // The recorder keeps arguments as text, so a colour is compared as the decimal text of its
  // packed value. It is looked up in the same table the panels draw through, so the tests hold
  // whatever the style's colours are.
  std::string Colour(imgui::ImGuiCol index) {
    return std::to_string(ui_.table().GetColorU32(index, 1.0f));
  }

  // Gathers one argument of each call to `name`, in drawing order. For AddText the tests read 0 as
  // the text, 3 as the position, 4 as the colour and 5 as the wrap width; for AddRectFilled, 1 and
  // 2 are the corners, 3 the colour and 4 the rounding.
  std::vector<std::string> Args(const char* name, size_t arg) const {
    std::vector<std::string> out;
    for (const ImGuiCall* call : ui_.CallsNamed(name)) {
      out.push_back(call->Arg(arg));
    }
    return out;
  }

  RecordingImGui ui_;
};

// There is no field for the HDR box, because it has the plain frame colour in both modes.
struct OutputModeCase {
  float game_hdr_on;
  std::string sdr_box;
  std::string sdr_text;
  std::string hdr_text;
};

TEST_F(PanelTest, OutputModeMarksSdrInvertedAndHdrByItsText) {
  // Fixed colours with the alpha in the top byte, both opaque. They do not come from the style,
  // unlike the rest.
  const std::string white = std::to_string(0xFFFFFFFFu);
  const std::string black = std::to_string(0xFF000000u);
  const OutputModeCase cases[] = {
      {0.0f, white, black, Colour(ImGuiCol_TextDisabled)},
      {1.0f, Colour(ImGuiCol_FrameBg), Colour(ImGuiCol_TextDisabled), Colour(ImGuiCol_Text)},
  };
  for (const OutputModeCase& c : cases) {
    SCOPED_TRACE(c.game_hdr_on);
    // Drops the previous case's calls, or the lists below would hold both draws.
    ui_.ClearCalls();
    shaderInjection.gameHdrOn = c.game_hdr_on;
    EXPECT_FALSE(DrawOutputModeRow(ui_.table()));
    // Box colours are argument 3 of AddRectFilled, text colours argument 4 of AddText.
    EXPECT_EQ(Args("AddRectFilled", 3),
              (std::vector<std::string>{c.sdr_box, Colour(ImGuiCol_FrameBg)}));
    EXPECT_EQ(Args("AddText", 0), (std::vector<std::string>{"SDR", "HDR"}));
    EXPECT_EQ(Args("AddText", 4), (std::vector<std::string>{c.sdr_text, c.hdr_text}));
    EXPECT_EQ(Args("SetItemTooltip", 0), (std::vector<std::string>{kSdrTooltip, kHdrTooltip}));
    EXPECT_EQ(ui_.UnbalancedStacks(), "");
  }
}

TEST_F(PanelTest, OutputModeLaysOutTwoHalvesAndItsLabel) {
  DrawOutputModeRow(ui_.table());
  const auto& style = ui_.style();
  // Two boxes and the gap between them fill the item width: with a width of 200 and a spacing of
  // 4, each box gets 98.
  const float width = (RecordingImGui::kItemWidth - style.ItemInnerSpacing.x) * 0.5f;
  const float height = ui_.table().GetFrameHeight();
  // Read after the row was drawn, yet it still gives the first box's corner, because the recording
  // table's cursor does not move as items are added.
  const imgui::ImVec2 p = imgui::GetCursorScreenPos(ui_.table());
  const float text_width = imgui::CalcTextSize(ui_.table(), "SDR", nullptr, false, -1.0f).x;
  auto vec = [](float x, float y) { return "(" + FloatText(x) + "," + FloatText(y) + ")"; };

  const ImGuiCall* box = ui_.CallsNamed("AddRectFilled").at(0);
  EXPECT_EQ(box->Arg(1), vec(p.x, p.y));
  EXPECT_EQ(box->Arg(2), vec(p.x + width, p.y + height));
  EXPECT_EQ(box->Arg(4), FloatText(style.FrameRounding));
  // The caption is centred across its half: in a box 98 wide, a text of 21 starts 38.5 from the
  // left edge.
  EXPECT_EQ(ui_.CallsNamed("AddText").at(0)->Arg(3),
            vec(p.x + (width - text_width) * 0.5f, p.y + style.FramePadding.y));
  // Shapes and text put on the draw list take up no room in the layout, so each box needs a Dummy
  // of its size to reserve it.
  EXPECT_EQ(Args("Dummy", 0), (std::vector<std::string>(2, vec(width, height))));

  const std::vector<std::string> trace = ui_.Trace();
  const std::string same_line = "SameLine(0, " + FloatText(style.ItemInnerSpacing.x) + ")";
  // Room for the opening call and the three closing ones; on a shorter trace `end() - 3` would
  // reach before its beginning.
  ASSERT_GE(trace.size(), 4u);
  EXPECT_EQ(trace.front(), "BeginGroup()");
  // The label comes after the group has ended, so it stands beside the two boxes as a whole, as an
  // ordinary ImGui label does.
  EXPECT_EQ(std::vector<std::string>(trace.end() - 3, trace.end()),
            (std::vector<std::string>{"EndGroup()", same_line, "TextUnformatted(Output Mode)"}));
}

struct MenuCase {
  const char* what;
  float menu_peak;
  float output_peak;
  float paper_white;
  std::vector<std::string> values;
};

TEST_F(PanelTest, GameHdrMenuShowsDashesUntilAPeakHasBeenRead) {
  // The menu peak alone decides whether values show: at 0 the other two stay dashes even when they
  // hold numbers. In the last case 654.321 becomes 654 and 523.4568 becomes 523, and the "~" goes
  // with the output peak alone.
  const MenuCase cases[] = {
      {"nothing read yet", 0.0f, 0.0f, 0.0f, {"-", "-", "-"}},
      {"no menu peak, stale others", 0.0f, 800.0f, 203.0f, {"-", "-", "-"}},
      {"a reading of 1000 nits", 1000.0f, 800.0f, 203.0f, {"1000 nits", "~800 nits", "203 nits"}},
      {"fractions round to whole nits",
       654.321f,
       523.4568f,
       150.0f,
       {"654 nits", "~523 nits", "150 nits"}},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.what);
    ui_.ClearCalls();
    gameMenuPeakNits = c.menu_peak;
    gamePeakOutputNits = c.output_peak;
    gamePaperWhiteNits = c.paper_white;
    EXPECT_FALSE(DrawGameHdrMenuPanel(ui_.table()));
    const std::vector<std::string> texts = Args("AddText", 0);
    // Stops the test here if the count is off, since the lines below index up to 5. Titles are at
    // the even places and values at the odd ones.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ((std::vector<std::string>{texts[0], texts[2], texts[4]}),
              (std::vector<std::string>{"Peak Brightness", "Peak output", "Game Brightness"}));
    EXPECT_EQ((std::vector<std::string>{texts[1], texts[3], texts[5]}), c.values);
  }
}

TEST_F(PanelTest, GameHdrMenuDrawsThreeEqualBoxesWithTitlesAboveValues) {
  gameMenuPeakNits = 1000.0f;
  DrawGameHdrMenuPanel(ui_.table());
  const auto& style = ui_.style();
  const float spacing = style.ItemInnerSpacing.x;
  // Three boxes and two gaps share the item width: 200 with a spacing of 4 gives (200 - 8) / 3 =
  // 64 each.
  const float width = (RecordingImGui::kItemWidth - 2.0f * spacing) / 3.0f;
  const float wrap = width - 2.0f * style.FramePadding.x;
  // Measured with the wrap width, because a narrow box breaks the title over several lines. This
  // one height serves all three boxes, which keeps their values level.
  const float title_height =
      imgui::CalcTextSize(ui_.table(), "Peak Brightness", nullptr, false, wrap).y;
  // One line for the value, the title's height, and padding three times: above the title, between
  // the two texts and below the value.
  const float height = ui_.table().GetTextLineHeight() + title_height + 3.0f * style.FramePadding.y;
  const imgui::ImVec2 p = imgui::GetCursorScreenPos(ui_.table());
  auto vec = [](float x, float y) { return "(" + FloatText(x) + "," + FloatText(y) + ")"; };

  EXPECT_EQ(Args("AddRectFilled", 2),
            (std::vector<std::string>(3, vec(p.x + width, p.y + height))));
  EXPECT_EQ(Args("AddRectFilled", 3), (std::vector<std::string>(3, Colour(ImGuiCol_FrameBg))));
  EXPECT_EQ(Args("AddText", 3),
            (std::vector<std::string>{
                vec(p.x + style.FramePadding.x, p.y + style.FramePadding.y),
                vec(p.x + style.FramePadding.x, p.y + title_height + 2.0f * style.FramePadding.y),
                vec(p.x + style.FramePadding.x, p.y + style.FramePadding.y),
                vec(p.x + style.FramePadding.x, p.y + title_height + 2.0f * style.FramePadding.y),
                vec(p.x + style.FramePadding.x, p.y + style.FramePadding.y),
                vec(p.x + style.FramePadding.x, p.y + title_height + 2.0f * style.FramePadding.y),
            }));
  const std::string title = Colour(ImGuiCol_TextDisabled);
  const std::string value = Colour(ImGuiCol_Text);
  EXPECT_EQ(Args("AddText", 4),
            (std::vector<std::string>{title, value, title, value, title, value}));
  EXPECT_EQ(Args("AddText", 5), (std::vector<std::string>(6, FloatText(wrap))));
  EXPECT_EQ(Args("Dummy", 0), (std::vector<std::string>(3, vec(width, height))));
  // Two calls for three boxes: the gaps lie between them and none follows the last.
  EXPECT_EQ(Args("SameLine", 1), (std::vector<std::string>(2, FloatText(spacing))));
  EXPECT_EQ(Args("SetItemTooltip", 0),
            (std::vector<std::string>{
                "The peak brightness set in the game's HDR menu. Vanilla uses this.",
                "What the game actually reaches: about 80% of its Peak Brightness (measured).",
                "The game's paper white in nits at this peak. The game raises it when its Peak "
                "Brightness goes up.\nTo get the same paper white as Vanilla with the Vanilla+ "
                "tone mapper, set the Game Brightness slider to this value; LuxaraDRT rolls "
                "paper white off below Game Brightness.",
            }));
  EXPECT_EQ(ui_.UnbalancedStacks(), "");
}

}  // namespace
}  // namespace luxara::starbolt
