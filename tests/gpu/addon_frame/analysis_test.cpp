// The panel's HDR Analysis section on the game's frame: the figures it prints against those
// computed on the CPU from the same presented frame, the views drawn into the frame, and the
// section opened, closed and switched while the swap chain comes and goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "sim/device/display.h"
#include "sim/game/transfer.h"
#include "sim/imgui/input.h"
#include "tests/gpu/addon_frame/addon_frame_fixture.h"

namespace luxara::tests {
namespace {

namespace game = sim::game;

struct CpuFigures {
  double max_cll = 0.0;
  double max_fall = 0.0;
  double above_peak_percent = 0.0;
};

// What the add-on reads from a back buffer in `dxgi_color_space`, as BT.2020 nits per channel.
// The simulated game stores PQ in both HDR swap chains; an scRGB one is read, as it reports
// itself, as linear BT.709 with 1.0 at 80 nits, so its stored signal is what the add-on sees.
std::array<double, 3> ReadAs(uint32_t dxgi_color_space, const float* nits) {
  const std::array<double, 3> c = {nits[0], nits[1], nits[2]};
  if (dxgi_color_space != sim::kDxgiColorSpaceScRgb) {
    return c;
  }
  return game::Bt709ToBt2020(
      {game::NitsToPq(c[0]) * 80.0, game::NitsToPq(c[1]) * 80.0, game::NitsToPq(c[2]) * 80.0});
}

CpuFigures FiguresOf(const game::PresentedFrame& frame, uint32_t dxgi_color_space,
                     double peak_nits) {
  CpuFigures figures;
  const size_t count = frame.nits.size() / 3;
  size_t above = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::array<double, 3> c = ReadAs(dxgi_color_space, &frame.nits[i * 3]);
    const double brightest = std::max({c[0], c[1], c[2], 0.0});
    figures.max_cll = std::max(figures.max_cll, brightest);
    figures.max_fall += brightest;
    above += brightest > peak_nits ? 1 : 0;
  }
  figures.max_fall /= static_cast<double>(count);
  figures.above_peak_percent = 100.0 * static_cast<double>(above) / static_cast<double>(count);
  return figures;
}

// The number after `prefix` in the panel's text items, if one shows it.
std::optional<double> PanelFigure(const sim::imgui::FrameLog& log, const std::string& prefix) {
  for (const sim::imgui::ItemRecord& item : log.items) {
    if (item.kind == sim::imgui::ItemKind::kText && item.text.rfind(prefix, 0) == 0) {
      return std::stod(item.text.substr(prefix.size()));
    }
  }
  return std::nullopt;
}

class Analysis : public AddonFrame {
 protected:
  // Clicks the section's header when the section is not as asked.
  void ShowSection(bool open) {
    window().RunFrame();
    if ((sim::imgui::FindRow(window().LastFrame(), "AnalysisView") != nullptr) == open) {
      return;
    }
    const sim::imgui::ItemRecord* header =
        window().LastFrame().FindLabel(sim::imgui::ItemKind::kTreeNode, "HDR Analysis");
    ASSERT_NE(header, nullptr) << "no HDR Analysis section in the panel";
    sim::imgui::InputScript script;
    sim::imgui::AppendClick(script, header->rect.CenterX(),
                            (header->rect.min_y + header->rect.max_y) * 0.5f);
    window().Run(script);
    window().RunFrame();
    EXPECT_EQ(sim::imgui::FindRow(window().LastFrame(), "AnalysisView") != nullptr, open);
  }
  // One game frame, then one panel frame, as the host interleaves them.
  game::PresentedFrame Frame() {
    game::PresentedFrame frame = NextFrame();
    window().RunFrame();
    return frame;
  }
};

struct FiguresCase {
  const char* name;
  uint32_t dxgi_color_space;
  const char* peak_nits;
  // false: back buffers as a Direct3D 12 swap chain makes them, which no shader may write.
  bool back_buffer_unordered_access;
};

class AnalysisFigures : public Analysis, public ::testing::WithParamInterface<FiguresCase> {};

TEST_P(AnalysisFigures, PanelFiguresAgreeWithTheFrameOnTheCpu) {
  game::GameSettings settings = PlainGame();
  settings.dxgi_color_space = GetParam().dxgi_color_space;
  settings.back_buffer_unordered_access = GetParam().back_buffer_unordered_access;
  StartWithAddon(settings);
  // Vanilla keeps the game's own highlights, which go past a low peak: a share to measure.
  SetRows({{"ToneMapPeakNits", GetParam().peak_nits}, {"ToneMapType", "0"}});
  ShowSection(true);
  // The host's cursor over a pixel of the frame (the overlay's coordinates are the frame's).
  constexpr uint32_t kCursorX = 40;
  constexpr uint32_t kCursorY = 30;
  window().RunFrame({{sim::imgui::MouseMove{kCursorX + 0.5f, kCursorY + 0.5f}}});
  game::PresentedFrame frame;
  for (int i = 0; i < 4; ++i) {
    frame = Frame();
  }
  const sim::imgui::FrameLog& log = window().LastFrame();
  const CpuFigures cpu =
      FiguresOf(frame, settings.dxgi_color_space, std::stod(GetParam().peak_nits));
  const std::optional<double> max_cll = PanelFigure(log, "MaxCLL: ");
  const std::optional<double> max_fall = PanelFigure(log, "MaxFALL: ");
  const std::optional<double> above = PanelFigure(log, "Above Peak Brightness: ");
  const std::optional<double> cursor = PanelFigure(log, "Under the cursor: ");
  ASSERT_TRUE(max_cll && max_fall && above) << "the open section shows no figures";
  ASSERT_TRUE(cursor) << "no nits under the cursor";
  const std::array<double, 3> pixel = ReadAs(
      settings.dxgi_color_space, &frame.nits[(size_t{kCursorY} * frame.width + kCursorX) * 3]);
  const double cursor_nits = game::LuminanceBt2020(pixel);
  EXPECT_NEAR(*cursor, cursor_nits, cursor_nits * 0.005 + 0.05);
  std::printf("%s: under the cursor %.2f nits (CPU %.2f)\n", GetParam().name, *cursor, cursor_nits);
  std::printf(
      "%s: MaxCLL %.2f (CPU %.2f), MaxFALL %.2f (CPU %.2f), above peak %.3f%% (CPU %.3f%%)\n",
      GetParam().name, *max_cll, cpu.max_cll, *max_fall, cpu.max_fall, *above,
      cpu.above_peak_percent);
  EXPECT_GT(cpu.above_peak_percent, 0.0) << "the frame has nothing above peak to count";
  EXPECT_LT(cpu.above_peak_percent, 100.0) << "the frame has nothing below peak";
  EXPECT_NEAR(*max_cll, cpu.max_cll, cpu.max_cll * 0.005);
  EXPECT_NEAR(*max_fall, cpu.max_fall, cpu.max_fall * 0.005);
  EXPECT_NEAR(*above, cpu.above_peak_percent, 0.1);
}

INSTANTIATE_TEST_SUITE_P(
    SwapChains, AnalysisFigures,
    ::testing::Values(
        FiguresCase{"hdr10", sim::kDxgiColorSpaceHdr10, "400", true},
        FiguresCase{"hdr10_d3d12_back_buffers", sim::kDxgiColorSpaceHdr10, "400", false},
        FiguresCase{"scrgb", sim::kDxgiColorSpaceScRgb, "50", true},
        FiguresCase{"scrgb_d3d12_back_buffers", sim::kDxgiColorSpaceScRgb, "50", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Analysis, SwitchingViewsAndSectionsWhileTheSwapChainIsRecreated) {
  StartWithAddon(PlainGame());
  const game::PresentedFrame plain = Frame();
  SetRows({{"AnalysisView", "1"}});
  const game::PresentedFrame heat = Frame();
  EXPECT_NE(heat.nits, plain.nits) << "the heat map left the frame as it was";
  ShowSection(false);
  Frame();
  game().RecreateSwapchain();
  ShowSection(true);
  SetRows({{"AnalysisView", "2"}});
  ShowSection(false);
  const game::PresentedFrame above = Frame();
  EXPECT_NE(above.nits, heat.nits);
  ShowSection(true);
  SetRows({{"AnalysisView", "0"}});
  EXPECT_EQ(Frame().nits, plain.nits) << "with the view off the frame must be the game's";
  // Unloaded by the fixture with the view on: nothing of ours may stay on the game's device.
  SetRows({{"AnalysisView", "1"}});
  Frame();
}

TEST_F(Analysis, ResizingTheSwapChainRemakesTheAnalysisAtTheNewSize) {
  StartWithAddon(PlainGame());
  ShowSection(true);
  SetRows({{"AnalysisView", "1"}});
  Frame();
  const uint32_t width = game().settings().width + 24;
  const uint32_t height = game().settings().height + 40;
  std::string error;
  ASSERT_TRUE(game().ResizeSwapchain(width, height, error)) << error;
  // The game leaves the new rows and columns black.
  game::PresentedFrame frame = Frame();
  ASSERT_EQ(frame.width, width);
  SetRows({{"AnalysisView", "0"}});
  for (int i = 0; i < 3; ++i) {
    frame = Frame();
  }
  ASSERT_EQ(frame.height, height);
  // The figures are those of the whole resized frame, black border included.
  const CpuFigures cpu = FiguresOf(frame, sim::kDxgiColorSpaceHdr10, 400.0);
  const std::optional<double> max_fall = PanelFigure(window().LastFrame(), "MaxFALL: ");
  ASSERT_TRUE(max_fall) << "no figures after the resize";
  std::printf("resized to %u x %u: MaxFALL %.2f (CPU %.2f)\n", width, height, *max_fall,
              cpu.max_fall);
  EXPECT_NEAR(*max_fall, cpu.max_fall, cpu.max_fall * 0.005);
}

TEST_F(Analysis, UnloadedWithTheViewOnLeavesNothingOnTheGamesDevice) {
  const game::GameSettings settings = PlainGame();
  // The game's own objects: as many as the game makes without the add-on.
  size_t own_objects = 0;
  {
    std::string error;
    const auto own = game::Game::Create(gpu(), settings,
                                        game::BuiltInScene(settings.width, settings.height), error);
    ASSERT_TRUE(own) << error;
    own_objects = own->device().ObjectCount();
  }
  StartWithAddon(settings);
  ShowSection(true);
  SetRows({{"AnalysisView", "2"}});
  Frame();
  EXPECT_GT(game().device().ObjectCount(), own_objects) << "the analysis made nothing";
  UnloadAddon();
  EXPECT_EQ(game().device().ObjectCount(), own_objects);
  // The game goes on presenting without the add-on.
  EXPECT_TRUE(game().RenderFrame());
}

TEST_F(Analysis, RecordsNothingWhileTheSectionIsClosedAndTheViewOff) {
  StartWithAddon(PlainGame());
  ShowSection(false);
  Frame();
  Frame();
  EXPECT_TRUE(game().LastPresentConstants().empty()) << "work recorded with nothing to show";
  ShowSection(true);
  Frame();
  EXPECT_FALSE(game().LastPresentConstants().empty()) << "no reduction for the open section";
  ShowSection(false);
  Frame();
  Frame();
  EXPECT_TRUE(game().LastPresentConstants().empty()) << "the closed section still reduces";
  // A view with the section closed draws, and reduces nothing: one push, the view's.
  ShowSection(true);
  SetRows({{"AnalysisView", "2"}});
  ShowSection(false);
  Frame();
  Frame();
  EXPECT_EQ(game().LastPresentConstants().size(), 1u);
}

TEST_F(Analysis, AnSdrSwapChainDisablesTheSectionWithANote) {
  StartWithAddon(ShippedGame(sim::kDxgiColorSpaceSrgb));
  ShowSection(true);
  Frame();
  const sim::imgui::FrameLog& log = window().LastFrame();
  const sim::imgui::ItemRecord* view = sim::imgui::FindRow(log, "AnalysisView");
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->disabled);
  bool noted = false;
  for (const sim::imgui::ItemRecord& item : log.items) {
    noted = noted || item.text.rfind("Not available: ", 0) == 0;
  }
  EXPECT_TRUE(noted) << "no note says why the section is off";
  EXPECT_TRUE(game().LastPresentConstants().empty()) << "work recorded for an unreadable frame";
}

}  // namespace
}  // namespace luxara::tests
