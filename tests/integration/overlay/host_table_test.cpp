// The host's 19250 ImGui table over the real 1.86 context: numbers translated, missing functions
// filled in, misuse caught and undone, and scripted input reaching the widgets.
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/integration/overlay/overlay_fixture.h"

namespace luxara::testing {
namespace {

namespace keys = sim::imgui::keys;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

using HostTableTest = OverlayTest;

// Each case pairs a colour's number in the host's table, under imgui::, with its number in 1.86.
// The push goes through the first and is looked for under the second, so a wrong translation shows
// as a colour that landed elsewhere.
TEST_F(HostTableTest, ColourIndicesReachTheSameColoursOf186) {
  struct Case {
    imgui::ImGuiCol host;
    ImGuiCol native;
  };
  const Case cases[] = {
      {imgui::ImGuiCol_Text, ImGuiCol_Text},
      {imgui::ImGuiCol_Border, ImGuiCol_Border},
      {imgui::ImGuiCol_FrameBgActive, ImGuiCol_FrameBgActive},
      {imgui::ImGuiCol_SliderGrab, ImGuiCol_SliderGrab},
      {imgui::ImGuiCol_ButtonActive, ImGuiCol_ButtonActive},
      {imgui::ImGuiCol_HeaderActive, ImGuiCol_HeaderActive},
      {imgui::ImGuiCol_TextSelectedBg, ImGuiCol_TextSelectedBg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    // All four parts differ and are exact in binary, so swapped components show and plain equality
    // can be used.
    const imgui::ImVec4 colour{0.25f, 0.5f, 0.75f, 1.0f};
    ImVec4 pushed, restored, before;
    imgui::ImVec4 read_back;
    Frame([&](const imgui::FunctionTable& t) {
      // Everything is read inside the frame, while the push is in force, and judged after it; the
      // colour before the push is what the pop must bring back.
      before = ImGui::GetStyle().Colors[c.native];
      t.PushStyleColor2(c.host, colour);
      pushed = ImGui::GetStyle().Colors[c.native];
      read_back = t.GetStyleColorVec4(c.host);
      t.PopStyleColor(1);
      restored = ImGui::GetStyle().Colors[c.native];
    });
    EXPECT_EQ(pushed.x, colour.x);
    EXPECT_EQ(pushed.z, colour.z);
    EXPECT_EQ(read_back.y, colour.y);
    EXPECT_EQ(restored.x, before.x);
    EXPECT_EQ(restored.z, before.z);
    EXPECT_THAT(window->LastFrame().errors, IsEmpty());
  }
}

TEST_F(HostTableTest, StyleColoursAndFieldsReachTheAddOnUnderTheHostsNumbers) {
  imgui::ImVec4 selected;
  ImVec4 native;
  imgui::ImVec2 padding, spacing;
  ImVec2 native_padding, native_spacing;
  Frame([&](const imgui::FunctionTable& t) {
    selected = t.GetStyleColorVec4(imgui::ImGuiCol_TextSelectedBg);
    native = ImGui::GetStyle().Colors[ImGuiCol_TextSelectedBg];
    padding = t.GetStyle().FramePadding;
    spacing = t.GetStyle().ItemInnerSpacing;
    native_padding = ImGui::GetStyle().FramePadding;
    native_spacing = ImGui::GetStyle().ItemInnerSpacing;
  });
  EXPECT_EQ(selected.x, native.x);
  EXPECT_EQ(selected.w, native.w);
  EXPECT_EQ(padding.y, native_padding.y);
  EXPECT_EQ(spacing.x, native_spacing.x);
}

TEST_F(HostTableTest, FlagsAndStyleVariablesTranslate) {
  float rounding = 0.0f;
  bool node_open = false;
  Frame([&](const imgui::FunctionTable& t) {
    t.PushStyleVar(imgui::ImGuiStyleVar_FrameRounding, 7.0f);
    rounding = ImGui::GetStyle().FrameRounding;
    t.PopStyleVar(1);
    // DefaultOpen must reach 1.86 as DefaultOpen for a fresh node to open.
    node_open = t.TreeNodeEx(
        "Section", imgui::ImGuiTreeNodeFlags_SpanFullWidth | imgui::ImGuiTreeNodeFlags_DefaultOpen);
    // ImGui wants a TreePop only for a node that opened; an extra one would be counted as misuse.
    if (node_open)
      t.TreePop();
  });
  EXPECT_EQ(rounding, 7.0f);
  EXPECT_TRUE(node_open);
  EXPECT_THAT(window->LastFrame().errors, IsEmpty());
}

// Each call uses a number the table cannot translate. The case passes if the frame's errors name
// it; Contains leaves room for further errors from the same call.
TEST_F(HostTableTest, NumbersWithoutCounterpartAreReportedNotPassedOn) {
  struct Case {
    const char* name;
    std::function<void(const imgui::FunctionTable&)> call;
    const char* error;
  };
  const Case cases[] = {
      {"colour",
       [](const auto& t) {
         t.PushStyleColor2(52, {});
         t.PopStyleColor(1);
       },
       "unknown colour 52"},
      {"vector style variable",
       [](const auto& t) {
         t.PushStyleVar(11, 1.0f);
         t.PopStyleVar(1);
       },
       "unknown float variable 11"},
      {"key", [](const auto& t) { t.IsKeyPressed(5, false); }, "unknown key 5"},
      {"input flag",
       [](const auto& t) {
         char text[8] = "";
         t.InputTextWithHint("##In", "", text, sizeof(text), 1 << 30, nullptr, nullptr);
       },
       "InputText flags without a counterpart"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame(c.call);
    EXPECT_THAT(window->LastFrame().errors, Contains(HasSubstr(c.error)));
  }
}

TEST_F(HostTableTest, UnbalancedCallbacksAreUnwoundAndReported) {
  ImVec4 text_colour_before{}, text_colour_after{};
  Frame([&](const imgui::FunctionTable& t) {
    text_colour_before = ImGui::GetStyle().Colors[ImGuiCol_Text];
    // Five things are left open here but four errors are expected, since the two colours are
    // reported in one line with their count of 2, beside one each for the ID, the disabled block
    // and the font.
    t.PushStyleColor2(imgui::ImGuiCol_Text, {0.1f, 0.2f, 0.3f, 1});
    t.PushStyleColor2(imgui::ImGuiCol_Text, {0.4f, 0.5f, 0.6f, 1});
    t.PushID("left-open");
    t.BeginDisabled(true);
    t.PushFont(nullptr, 20.0f);
  });
  EXPECT_THAT(window->LastFrame().errors, SizeIs(4));
  EXPECT_THAT(window->LastFrame().errors,
              Contains(HasSubstr("PushStyleColor left open by the callback: 2")));
  // The next frame starts from a clean host state: default text colour, font and enabled items.
  float font_size = 0.0f;
  bool disabled = true;
  Frame([&](const imgui::FunctionTable& t) {
    text_colour_after = ImGui::GetStyle().Colors[ImGuiCol_Text];
    font_size = t.GetFontSize();
    // 1.86 keeps the disabled state in the item flags of its context, so it is read there
    // directly.
    disabled = (GImGui->CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    // Each of these has nothing to close. They come after the readings above, so that what they do
    // cannot affect what was read.
    t.PopStyleColor(1);
    t.PopID();
    t.EndDisabled();
    t.PopFont();
    t.TreePop();
    t.EndGroup();
  });
  EXPECT_EQ(text_colour_after.x, text_colour_before.x);
  EXPECT_EQ(text_colour_after.z, text_colour_before.z);
  EXPECT_EQ(font_size, 13.0f);
  EXPECT_FALSE(disabled);
  const auto& errors = window->LastFrame().errors;
  for (const char* expected :
       {"PopStyleColor without PushStyleColor", "PopID without PushID",
        "EndDisabled without BeginDisabled", "PopFont without PushFont",
        "TreePop without an open TreeNodeEx", "EndGroup without BeginGroup"}) {
    EXPECT_THAT(errors, Contains(expected));
  }
}

TEST_F(HostTableTest, SizedFontsNestAndRestore) {
  float base = 0, small = 0, large = 0, back_to_small = 0, back_to_base = 0, kept = 0;
  float small_frame = 0, base_frame = 0;
  Frame([&](const imgui::FunctionTable& t) {
    base = t.GetFontSize();
    base_frame = t.GetFrameHeight();
    // Sizes are absolute, not multiplied: 0.75 of the base 13 gives 9.75, and the nested 26 below
    // gives 26, not 19.5.
    t.PushFont(t.GetFont(), 0.75f * t.GetStyle().FontSizeBase);
    small = t.GetFontSize();
    small_frame = t.GetFrameHeight();
    t.PushFont(t.GetFont(), 26.0f);
    large = t.GetFontSize();
    t.PopFont();
    back_to_small = t.GetFontSize();
    // No font and a size of 0 keep what is current, here 9.75, yet still count as a push that
    // needs its own pop.
    t.PushFont(nullptr, 0.0f);
    kept = t.GetFontSize();
    t.PopFont();
    t.PopFont();
    back_to_base = t.GetFontSize();
  });
  EXPECT_EQ(base, 13.0f);
  EXPECT_FLOAT_EQ(small, 9.75f);
  EXPECT_LT(small_frame, base_frame);
  EXPECT_EQ(large, 26.0f);
  EXPECT_FLOAT_EQ(back_to_small, 9.75f);
  EXPECT_FLOAT_EQ(kept, 9.75f);
  EXPECT_EQ(back_to_base, 13.0f);
  EXPECT_THAT(window->LastFrame().errors, IsEmpty());
}

TEST_F(HostTableTest, ClickingAButtonReportsOneClick) {
  int clicks = 0;
  // One body for all frames, because ImGui builds the widgets anew each frame and a click spans
  // several: the button must be there on press and on release.
  auto body = [&](const imgui::FunctionTable& t) {
    imgui::Text(t, "above");
    if (t.Button("Press me", {0, 0}))
      ++clicks;
  };
  Frame(body);
  const sim::imgui::ItemRecord* found =
      window->LastFrame().FindLabel(sim::imgui::ItemKind::kButton, "Press me");
  ASSERT_NE(found, nullptr);
  // A copy: every frame replaces the log.
  const sim::imgui::ItemRecord button = *found;
  sim::imgui::InputScript script;
  sim::imgui::AppendClick(script, button.rect.CenterX(), button.rect.CenterY());
  Script(body, script);
  // Button returns true in the frame of the release alone, so a click that spans several frames
  // still adds 1.
  EXPECT_EQ(clicks, 1);
  // A press outside the button clicks nothing.
  script.clear();
  sim::imgui::AppendClick(script, button.rect.max_x + 40, button.rect.CenterY());
  Script(body, script);
  EXPECT_EQ(clicks, 1);
}

TEST_F(HostTableTest, DisabledButtonsIgnoreClicksButShowTheirTooltip) {
  int clicks = 0;
  auto body = [&](const imgui::FunctionTable& t) {
    t.BeginDisabled(true);
    if (t.Button("Greyed", {0, 0}))
      ++clicks;
    // Belongs to the item just before it, so it must follow the button directly.
    imgui::SetItemTooltip(t, "%s", "why it is grey");
    t.EndDisabled();
  };
  Frame(body);
  const auto* found = window->LastFrame().FindLabel(sim::imgui::ItemKind::kButton, "Greyed");
  ASSERT_NE(found, nullptr);
  const sim::imgui::ItemRecord button = *found;
  EXPECT_TRUE(button.disabled);
  EXPECT_EQ(button.tooltip, "why it is grey");
  sim::imgui::InputScript script;
  sim::imgui::AppendClick(script, button.rect.CenterX(), button.rect.CenterY());
  Script(body, script);
  EXPECT_EQ(clicks, 0);
  // Hover and stay: the tooltip window is up.
  bool tooltip_shown = false;
  // This frame brings the mouse over the button and the next looks for the tooltip's window.
  // WasActive speaks of the frame before, so it finds the window that this one put up.
  Frame(body, {{sim::imgui::MouseMove{button.rect.CenterX(), button.rect.CenterY()}}});
  Frame([&](const imgui::FunctionTable& t) {
    body(t);
    for (ImGuiWindow* w : GImGui->Windows) {
      if ((w->Flags & ImGuiWindowFlags_Tooltip) && w->WasActive)
        tooltip_shown = true;
    }
  });
  EXPECT_TRUE(tooltip_shown);
}

TEST_F(HostTableTest, HostKeyCodesReachTheScriptedKeys) {
  const int cases[] = {keys::kLeftArrow, keys::kRightArrow, keys::kGamepadDpadLeft,
                       keys::kGamepadDpadRight};
  for (int key : cases) {
    SCOPED_TRACE(key);
    // The two start out with the wrong answers, so that a callback that does not run cannot pass.
    bool pressed = false, other = true;
    auto body = [&](const imgui::FunctionTable& t) {
      pressed = t.IsKeyPressed(key, false);
      // A second key must stay up meanwhile: the right arrow when the left is tested, otherwise
      // the left. This catches a code that reaches the wrong key.
      other = t.IsKeyPressed(key == keys::kLeftArrow ? keys::kRightArrow : keys::kLeftArrow, false);
    };
    Frame(body, {{sim::imgui::Key{key, true}}});
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(other);
    Frame(body, {{sim::imgui::Key{key, false}}});
    EXPECT_FALSE(pressed);
  }
}

// The add-on's resize callback speaks 19250's callback data; the table bridges 1.86's.
int GrowString(imgui::ImGuiInputTextCallbackData* data) {
  auto* text = static_cast<std::string*>(data->UserData);
  if (data->EventFlag == imgui::ImGuiInputTextFlags_CallbackResize) {
    // The length does not count the closing null, for which std::string keeps room by itself.
    text->resize(static_cast<size_t>(data->BufTextLen));
    // Resizing may move the text to new memory, and ImGui goes on writing through Buf, so it must
    // be given the new address.
    data->Buf = text->data();
  }
  return 0;
}

TEST_F(HostTableTest, TextInputGrowsThroughTheResizeCallback) {
  std::string text = "ab";
  auto body = [&](const imgui::FunctionTable& t) {
    // The buffer's size includes the closing null, hence one more than the capacity. The body asks
    // for data() and capacity() again each frame, since the string may have moved or grown in
    // between.
    t.InputTextWithHint("Name", "hint", text.data(), text.capacity() + 1,
                        imgui::ImGuiInputTextFlags_CallbackResize, GrowString, &text);
  };
  Frame(body);
  const auto* found = window->LastFrame().FindLabel(sim::imgui::ItemKind::kInputText, "Name");
  ASSERT_NE(found, nullptr);
  const sim::imgui::ItemRecord input = *found;
  sim::imgui::InputScript script;
  sim::imgui::AppendClick(script, input.rect.min_x + 10, input.rect.CenterY());
  // The caret goes to the end first, so the 34 typed characters follow "ab" and make 36, more than
  // the string's first buffer usually holds.
  sim::imgui::AppendKeyPress(script, keys::kEnd);
  sim::imgui::AppendText(script, "cdefghijklmnopqrstuvwxyz0123456789");
  sim::imgui::AppendKeyPress(script, keys::kEnter);
  Script(body, script);
  // Compared up to the first null, because the string's own length can differ from that of the
  // text ImGui left in it.
  EXPECT_EQ(std::string(text.c_str()), "abcdefghijklmnopqrstuvwxyz0123456789");
  EXPECT_THAT(window->LastFrame().errors, IsEmpty());
}

}  // namespace
}  // namespace luxara::testing
