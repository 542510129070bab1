// The overlay window drawn to a picture: what ImGui's draw data holds reaches the pixels, with
// clip rectangles and blending, and the icon font is part of the atlas.
#include <imgui.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "sim/imgui/font_atlas.h"
#include "tests/integration/overlay/overlay_fixture.h"

namespace luxara::testing {
namespace {

using RenderedFrameTest = OverlayTest;

// Renders the overlay window to an image and judges it by comparing pixel colours. Distance adds
// the absolute differences of the first three channels, ignoring the fourth, and PixelsUnlike
// counts the pixels of a rectangle that lie far from a reference colour. The picture tests draw a
// frame, call Render() and, for widgets, take rectangles from LastFrame() to know where to look.
// Reference colours are sampled from the same picture, so no theme colour is written into the
// tests.
int Distance(const uint8_t* a, const uint8_t* b) {
  return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
}

// Pixels of `rect` (in window pixels) that differ clearly from `reference`.
int PixelsUnlike(const sim::imgui::Image& image, const sim::imgui::Rect& rect,
                 const uint8_t* reference) {
  int count = 0;
  // Bounds are cut to whole pixels and the far edge is left out: 10.7 to 14.2 visits 10, 11, 12
  // and 13. An empty rectangle counts 0.
  for (int y = static_cast<int>(rect.min_y); y < static_cast<int>(rect.max_y); ++y) {
    for (int x = static_cast<int>(rect.min_x); x < static_cast<int>(rect.max_x); ++x) {
      // The sum runs from 0 to 765; a shift of 20 in each channel gives 60 and is ignored, 21 in
      // each gives 63 and counts.
      if (Distance(image.Pixel(x, y), reference) > 60)
        ++count;
    }
  }
  return count;
}

TEST_F(RenderedFrameTest, TranslucentRectanglesBlendOnceInsideTheirClip) {
  // Two quads of half-transparent white: one whole, one half outside a clip rectangle.
  constexpr float kX = 40, kY = 60, kSize = 20, kClipX = 150;
  Frame([&](const imgui::FunctionTable& t) {
    imgui::ImDrawList* list = t.GetWindowDrawList();
    t.ImDrawList_AddRectFilled(list, {kX, kY}, {kX + kSize, kY + kSize}, 0x80FFFFFF, 0.0f, 0);
    ImGui::GetWindowDrawList()->PushClipRect({0, 0}, {kClipX, 400});
    // This quad spans x 140 to 160 and the clip ends at 150, so its right half must vanish.
    t.ImDrawList_AddRectFilled(list, {kClipX - kSize / 2, kY}, {kClipX + kSize / 2, kY + kSize},
                               0x80FFFFFF, 0.0f, 0);
    ImGui::GetWindowDrawList()->PopClipRect();
  });
  const sim::imgui::Image image = window->Render();
  const uint8_t* outside = image.Pixel(static_cast<int>(kX) - 2, static_cast<int>(kY) + 5);
  const uint8_t* inside = image.Pixel(static_cast<int>(kX) + 1, static_cast<int>(kY) + 1);
  // White at alpha 0x80 covers about half: over a channel value of 15 it gives about 135, well
  // beyond the margin of 80.
  EXPECT_GT(inside[0], outside[0] + 80);
  // Every pixel of the quad, its diagonal included, was blended exactly once.
  for (int y = static_cast<int>(kY); y < static_cast<int>(kY + kSize); ++y) {
    for (int x = static_cast<int>(kX); x < static_cast<int>(kX + kSize); ++x) {
      ASSERT_EQ(Distance(image.Pixel(x, y), inside), 0) << x << "," << y;
    }
  }
  const int row = static_cast<int>(kY) + 5;
  // x 147 and 153 both lie in the second quad, on either side of the clip edge; the first must
  // match the unclipped quad's colour, the second the bare background.
  EXPECT_EQ(Distance(image.Pixel(static_cast<int>(kClipX) - 3, row), inside), 0);
  EXPECT_EQ(Distance(image.Pixel(static_cast<int>(kClipX) + 3, row), outside), 0);
}

TEST_F(RenderedFrameTest, TextAndTheResetIconReachThePicture) {
  ASSERT_TRUE(window->FontError().empty()) << window->FontError();
  EXPECT_TRUE(window->HasGlyph(0xF0E2));
  EXPECT_FALSE(window->HasGlyph(0xF8FF));
  Frame([](const imgui::FunctionTable& t) {
    imgui::Text(t, "Peak Brightness");
    t.Button("\xef\x83\xa2", {0, 0});
    t.Button(" ", {0, 0});
  });
  const sim::imgui::FrameLog& log = window->LastFrame();
  ASSERT_EQ(log.items.size(), 3u);
  const sim::imgui::Image image = window->Render();
  const sim::imgui::Rect text = log.items[0].rect;
  // The next item starts on a new line, so 30 pixels to the right of the text, at its mid height,
  // there is bare window.
  const uint8_t* window_bg =
      image.Pixel(static_cast<int>(text.max_x) + 30, static_cast<int>(text.CenterY()));
  EXPECT_GT(PixelsUnlike(image, text, window_bg), 40);
  // The icon button shows more than its empty twin: the glyph itself.
  const sim::imgui::Rect icon = log.items[1].rect;
  const sim::imgui::Rect blank = log.items[2].rect;
  const uint8_t* button_bg =
      image.Pixel(static_cast<int>(blank.min_x) + 2, static_cast<int>(blank.min_y) + 2);
  // Zero here shows that a button without a glyph has no unlike pixels, edges and corners
  // included, so the count for the icon comes from its glyph.
  EXPECT_EQ(PixelsUnlike(image, blank, button_bg), 0);
  EXPECT_GT(PixelsUnlike(image, icon, button_bg), 10);

  std::filesystem::create_directories(LUXARA_TEST_OUTPUT_DIR);
  const std::string path = std::string(LUXARA_TEST_OUTPUT_DIR) + "/text_and_icon.png";
  std::string error;
  ASSERT_TRUE(sim::imgui::WritePng(image, path, error)) << error;
  EXPECT_GT(std::filesystem::file_size(path), 100u);
}

TEST_F(RenderedFrameTest, WithoutTheIconFontTextStillDraws) {
  sim::imgui::OverlayOptions options;
  options.icon_font_path = std::string(LUXARA_TEST_OUTPUT_DIR) + "/no-such-font.ttf";
  // Replaces the fixture's window. A missing icon font is reported through FontError() while
  // construction goes on, and the text font stays usable.
  window = std::make_unique<sim::imgui::OverlayWindow>(options);
  EXPECT_NE(window->FontError().find("no-such-font.ttf"), std::string::npos);
  EXPECT_FALSE(window->HasGlyph(0xF0E2));
  EXPECT_TRUE(window->HasGlyph('A'));
  Frame([](const imgui::FunctionTable& t) { imgui::Text(t, "Peak Brightness"); });
  const sim::imgui::Image image = window->Render();
  const sim::imgui::Rect text = window->LastFrame().items.at(0).rect;
  const uint8_t* bg =
      image.Pixel(static_cast<int>(text.max_x) + 30, static_cast<int>(text.CenterY()));
  EXPECT_GT(PixelsUnlike(image, text, bg), 40);
}

TEST_F(RenderedFrameTest, EachOverlayGetsItsOwnWindowSideBySide) {
  // Registered before the frame so that the same frame draws both overlays. The callback captures
  // nothing, so it fetches the host table itself.
  ReShadeRegisterOverlay("Second", [](reshade::api::effect_runtime*) {
    sim::imgui::HostFunctionTable().Button("In the second", {0, 0});
  });
  Frame([](const imgui::FunctionTable& t) { t.Button("In the first", {0, 0}); });
  EXPECT_EQ(window->Width(), 2 * sim::imgui::OverlayOptions{}.window_width);
  const auto* first = window->LastFrame().FindLabel(sim::imgui::ItemKind::kButton, "In the first");
  const auto* second =
      window->LastFrame().FindLabel(sim::imgui::ItemKind::kButton, "In the second");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_LT(first->rect.max_x, static_cast<float>(sim::imgui::OverlayOptions{}.window_width));
  EXPECT_GT(second->rect.min_x, static_cast<float>(sim::imgui::OverlayOptions{}.window_width));
  EXPECT_EQ(window->Render().width, window->Width());
}

TEST_F(RenderedFrameTest, WindowGrowsToItsContent) {
  auto body = [](const imgui::FunctionTable& t) {
    for (int i = 0; i < 60; ++i)
      imgui::Text(t, "row %d", i);
  };
  Frame(body);
  // Settle() comes before the log is read, so that the item rectangles and Height() are compared
  // once the window has had the chance to grow to its sixty rows.
  window->Settle();
  const sim::imgui::FrameLog& log = window->LastFrame();
  ASSERT_FALSE(log.items.empty());
  EXPECT_EQ(log.items.back().text, "row 59");
  EXPECT_LE(log.items.back().rect.max_y, static_cast<float>(window->Height()));
  EXPECT_EQ(window->Render().height, window->Height());
}

}  // namespace
}  // namespace luxara::testing
