// The whole mod on the game's frame, through the built add-on in the simulation host: which
// programs it replaces, when the frame must be the game's own bit for bit, and where LuxaraDRT
// puts diffuse white, 18% grey, the UI and the highlights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "addon/game_probes.h"
#include "sim/device/display.h"
#include "sim/device/hooked_calls.h"
#include "sim/game/forged_bytecode.h"
#include "sim/game/root_signature.h"
#include "sim/game/scene.h"
#include "tests/gpu/addon_frame/addon_frame_fixture.h"
#include "tests/gpu/addon_frame/frame_measures.h"
#include "tests/gpu/programs/tone_map_model.h"

namespace luxara::tests {
namespace {

namespace game = sim::game;

// The output gamma and nits of the game's HDR encoding (its ToneMapCB).
constexpr double kOutputGamma = 2.4;
constexpr double kOutputNits = 300.0;
// The tolerance the brightness promises are held to.
constexpr double kBrightnessTolerance = 0.02;
// The game's curve only approaches its peak, and the frame's brightest pixel is as bright as the
// scene's brightest light lets it be (the shipped grading rolls the top off a little more): the
// "~" of the Peak output box is held to this.
constexpr double kPeakOutputTolerance = 0.03;
// Half a step of 10-bit PQ near 1000 nits, which the back buffer rounds to.
constexpr double kPqRounding = 0.006;

double RelativeError(double value, double expected) {
  return std::abs(value - expected) / expected;
}

// The diffuse-white patch, 18% grey and UI text of a frame, against what the settings promise.
struct Landing {
  double white;
  double grey;
  double ui_worst_error;  // relative, over every pixel of the UI text
};

Landing Measure(const game::PresentedFrame& frame, double ui_nits) {
  Landing landing{PatchLuminance(frame, game::kWhitePatchCentre),
                  PatchLuminance(frame, game::kGreyPatchCentre), 0.0};
  const auto text = UiTextPixels(frame.width, frame.height, kOutputGamma);
  EXPECT_FALSE(text.empty()) << "no UI text in a " << frame.width << " x " << frame.height
                             << " frame";
  for (const UiTextPixel& pixel : text) {
    landing.ui_worst_error = std::max(
        landing.ui_worst_error,
        RelativeError(LuminanceAt(frame, pixel.x, pixel.y), pixel.luminance_per_ui_nit * ui_nits));
  }
  return landing;
}

// The luminance the tone-map model predicts for a grey scene value with the block the frame
// received.
double Predicted(const starbolt::ShaderInjectData& block, double scene_value) {
  ToneMapModelSetup setup;
  setup.injection = block;
  setup.lutScale = game::LutPeakParamFor(game::GameCurvePeakNits(PlainGame()));
  setup.gradingWeight = 0.0;  // the base LUT builder blends no grading LUT
  setup.outputGamma = kOutputGamma;
  setup.outputNits = kOutputNits;
  const ToneMapModel model(setup);
  const Vec3 nits = model.OutputNits(model.Output({scene_value, scene_value, scene_value}));
  return 0.2627 * nits[0] + 0.6780 * nits[1] + 0.0593 * nits[2];
}

starbolt::ShaderInjectData LastBlock(game::Game& g) {
  const auto pushes = g.LastFrameConstants();
  EXPECT_FALSE(pushes.empty());
  return pushes.empty() ? starbolt::ShaderInjectData{} : BlockOf(pushes.back());
}

TEST_F(AddonFrame, TheSevenGameProgramsAreReplacedByHashAndNoOther) {
  StartWithAddon(ShippedGame(sim::kDxgiColorSpaceHdr10));
  for (const game::ProgramOutcome& program : game().Programs()) {
    EXPECT_TRUE(program.replaced) << program.name;
  }
  EXPECT_EQ(game().Programs().size(), 7u);
  // A program of another hash on the same device, with the game's root signature.
  const game::GameRootSignature signature;
  reshade::api::pipeline_layout layout{0};
  ASSERT_TRUE(sim::hooked::CreateRootSignature(game().device(), signature.params, &layout));
  constexpr uint32_t kOtherHash = 0x5eed1e55;
  const std::vector<uint8_t> code = game::ForgedProgram("ToneMapProgram", kOtherHash);
  reshade::api::pipeline pipeline{0};
  ASSERT_TRUE(sim::hooked::CreateComputePipeline(game().device(), layout, code, &pipeline));
  const auto record = game().device().FindPipeline(pipeline);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->code_crc32, kOtherHash) << "a program that is not the game's was replaced";
  sim::hooked::DestroyPipeline(game().device(), pipeline);
  sim::hooked::DestroyRootSignature(game().device(), layout);
}

// A root signature the add-on does not extend (here one its layout filter does not admit): the
// game's programs stay in every pipeline made with it, so the game renders its own frame, and
// the log says why the layout was left alone.
TEST_F(AddonFrame, ARootSignatureLeftAloneKeepsTheGamesProgramsAndFrame) {
  game::GameSettings settings = ShippedGame(sim::kDxgiColorSpaceHdr10);
  settings.extra_root_constants = 4;
  const game::PresentedFrame own = OwnFrame(settings, 2);
  StartWithAddon(settings);
  const game::PresentedFrame frame = NextFrame();
  for (const game::ProgramOutcome& program : game().Programs()) {
    EXPECT_FALSE(program.replaced) << program.name;
  }
  EXPECT_TRUE(game().LastFrameConstants().empty()) << "constants were pushed to the game's layout";
  ASSERT_EQ(frame.nits.size(), own.nits.size());
  size_t differing = 0;
  for (size_t i = 0; i < own.nits.size(); ++i) {
    differing += frame.nits[i] != own.nits[i] ? 1 : 0;
  }
  EXPECT_EQ(differing, 0u) << "channels that differ from the game's own frame";
  size_t refusals = 0;
  for (const sim::LogLine& line : sim::LogLines()) {
    refusals +=
        line.text.starts_with("mods::shader::OnInitPipelineLayout(Params not created for: ") &&
                line.text.ends_with(": the layout filter turned it down)")
            ? 1
            : 0;
  }
  EXPECT_EQ(refusals, 1u);
}

struct OwnFrameCase {
  const char* name;
  uint32_t dxgi_color_space;
  RowValues rows;
  bool preset_off;
};

class AddonFrameLikeTheGames : public AddonFrame,
                               public ::testing::WithParamInterface<OwnFrameCase> {};

TEST_P(AddonFrameLikeTheGames, TheFrameIsTheGamesOwnBitForBit) {
  const OwnFrameCase& c = GetParam();
  // Frame 2 of the game: the add-on run changes its settings after the first.
  const game::PresentedFrame own = OwnFrame(ShippedGame(c.dxgi_color_space), 2);
  StartWithAddon(ShippedGame(c.dxgi_color_space));
  SetRows(c.rows);
  if (c.preset_off) {
    std::string error;
    ASSERT_TRUE(panel().SelectPreset(0, error)) << error;
  }
  const game::PresentedFrame frame = NextFrame();
  ASSERT_EQ(frame.nits.size(), own.nits.size());
  size_t differing = 0;
  for (size_t i = 0; i < own.nits.size(); ++i) {
    differing += frame.nits[i] != own.nits[i] ? 1 : 0;
  }
  EXPECT_EQ(differing, 0u) << "channels that differ from the game's own frame";
  EXPECT_FALSE(game().LastFrameConstants().empty()) << "the replaced programs got no block";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddonFrameLikeTheGames,
    ::testing::Values(
        OwnFrameCase{"ToneMapperVanilla", sim::kDxgiColorSpaceHdr10, {{"ToneMapType", "0"}}, false},
        OwnFrameCase{"PresetOff", sim::kDxgiColorSpaceHdr10, {}, true},
        OwnFrameCase{"GamePresentsSdr", sim::kDxgiColorSpaceSrgb, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// LuxaraDRT follows the game's SDR look: its tone curve keeps 18% grey and rolls diffuse white
// (scene 1.0) off below Game Brightness, so both patches are held to the model's maths.
TEST_F(AddonFrame, LuxaraDrtAtAThousandNitsPutsWhiteGreyAndUiWhereTheMathsSay) {
  const game::PresentedFrame own = OwnFrame(PlainGame(), 2);
  StartWithAddon(PlainGame());
  SetRows({{"ToneMapType", "2"}, {"ToneMapPeakNits", "1000"}});
  const game::PresentedFrame frame = NextFrame();
  const starbolt::ShaderInjectData block = LastBlock(game());
  ASSERT_EQ(block.toneMapType, starbolt::kToneMapLuxaraDrt);
  ASSERT_EQ(block.peakWhiteNits, 1000.0f);
  EXPECT_NE(frame.nits, own.nits) << "LuxaraDRT left the game's frame as it was";

  EXPECT_LE(BrightestLuminance(frame), 1000.0 * (1.0 + kPqRounding));
  const Landing landing = Measure(frame, block.uiWhiteNits);
  const double white = Predicted(block, 1.0);
  EXPECT_LE(RelativeError(landing.white, white), kBrightnessTolerance)
      << "diffuse white at " << landing.white << " nits, predicted " << white;
  const double grey = Predicted(block, game::kGreyPatchValue);
  EXPECT_LE(RelativeError(landing.grey, grey), kBrightnessTolerance)
      << "18% grey at " << landing.grey << " nits, predicted " << grey;
  EXPECT_LE(landing.ui_worst_error, kBrightnessTolerance) << "UI text off UI Brightness";
}

TEST_F(AddonFrame, PeakBrightnessBoundsTheFrameAndLiftsTheHighlights) {
  StartWithAddon(PlainGame());
  double previous_bound = 0.0;
  for (const char* tone_mapper : {"1", "2"}) {
    for (const char* peak : {"400", "1000", "2500"}) {
      SetRows({{"ToneMapType", tone_mapper}, {"ToneMapPeakNits", peak}});
      const double brightest = BrightestLuminance(NextFrame());
      const double promised = std::stod(peak);
      EXPECT_LE(brightest, promised * (1.0 + kPqRounding))
          << "tone mapper " << tone_mapper << ", Peak Brightness " << peak;
      // The sun is far above every peak here: a higher peak lets it past the lower one.
      if (promised > previous_bound) {
        EXPECT_GT(brightest, previous_bound * (1.0 + kPqRounding))
            << "tone mapper " << tone_mapper << ", Peak Brightness " << peak;
      }
      previous_bound = promised;
    }
  }
}

// Vanilla+ re-bases the game's own look: its curve is solved to put diffuse white at Game
// Brightness, as far as the game's curve reaches (its peak input tops out at 20000).
TEST_F(AddonFrame, GameBrightnessPutsVanillaPlusDiffuseWhiteThere) {
  const double reach = starbolt::GameCurveNits(1.0, starbolt::GamePeakParameter(20000.0));
  StartWithAddon(PlainGame());
  for (const char* white : {"100", "203", "300", "500"}) {
    SetRows({{"ToneMapType", "1"}, {"ToneMapGameNits", white}});
    const Landing landing = Measure(NextFrame(), 203.0);
    const double promised = std::min(std::stod(white), reach);
    EXPECT_LE(RelativeError(landing.white, promised), kBrightnessTolerance)
        << "Game Brightness " << white << ": diffuse white at " << landing.white
        << " nits, the curve reaches " << reach;
    EXPECT_LE(landing.ui_worst_error, kBrightnessTolerance) << "Game Brightness " << white;
  }
}

TEST_F(AddonFrame, GameBrightnessScalesLuxaraDrtAsTheMathsSay) {
  StartWithAddon(PlainGame());
  Landing previous{0.0, 0.0, 0.0};
  for (const char* white : {"100", "203", "400"}) {
    SetRows({{"ToneMapType", "2"}, {"ToneMapGameNits", white}});
    const game::PresentedFrame frame = NextFrame();
    const starbolt::ShaderInjectData block = LastBlock(game());
    const Landing landing = Measure(frame, 203.0);
    for (const auto& [name, measured, scene_value] :
         {std::tuple{"diffuse white", landing.white, 1.0},
          std::tuple{"18% grey", landing.grey, double{game::kGreyPatchValue}}}) {
      const double predicted = Predicted(block, scene_value);
      EXPECT_LE(RelativeError(measured, predicted), kBrightnessTolerance)
          << "Game Brightness " << white << ": " << name << " at " << measured
          << " nits, predicted " << predicted;
    }
    EXPECT_GT(landing.white, previous.white) << "Game Brightness " << white;
    EXPECT_GT(landing.grey, previous.grey) << "Game Brightness " << white;
    EXPECT_LE(landing.ui_worst_error, kBrightnessTolerance) << "Game Brightness " << white;
    previous = landing;
  }
}

// The Game HDR Menu boxes against the game's own frame at three menu peaks, as shipped and
// without its grading: "Peak output" is the frame's brightest pixel; "Game Brightness" is the
// paper white of the game's curve, which the plain frame shows as is (the shipped game's grading
// lifts its white further); and Vanilla+ with Game Brightness at that value puts diffuse white
// where the game's own frame has it. The boxes' values come from the probe, run on the
// registry the add-on reads.
struct GameMenuCase {
  bool shipped;
  float menu_peak_nits;
};

class AddonFrameGameMenu : public AddonFrame, public ::testing::WithParamInterface<GameMenuCase> {};

TEST_P(AddonFrameGameMenu, TheBoxesAgreeWithTheGamesOwnFrame) {
  game::GameSettings settings =
      GetParam().shipped ? ShippedGame(sim::kDxgiColorSpaceHdr10) : PlainGame();
  settings.menu_peak_nits = GetParam().menu_peak_nits;
  const game::PresentedFrame own = OwnFrame(settings, 2);
  StartWithAddon(settings);
  starbolt::GameSettingsProbe probe([] { return int64_t{0}; });
  probe.Run();
  ASSERT_EQ(starbolt::gameMenuPeakNits.load(), settings.menu_peak_nits);
  const double peak_output = starbolt::gamePeakOutputNits.load();
  const double paper_white = starbolt::gamePaperWhiteNits.load();

  const double game_peak = BrightestLuminance(own);
  EXPECT_LE(RelativeError(game_peak, peak_output), kPeakOutputTolerance)
      << "the game peaks at " << game_peak << " nits; Peak output says ~" << peak_output;
  const double game_white = PatchLuminance(own, game::kWhitePatchCentre);
  if (!GetParam().shipped) {
    EXPECT_LE(RelativeError(game_white, paper_white), kBrightnessTolerance)
        << "the game's paper white is " << game_white << " nits; Game Brightness says "
        << paper_white;
  }

  SetRows({{"ToneMapType", "1"}, {"ToneMapGameNits", std::to_string(paper_white)}});
  const double white = PatchLuminance(NextFrame(), game::kWhitePatchCentre);
  EXPECT_LE(RelativeError(white, game_white), kBrightnessTolerance)
      << "Vanilla+ at Game Brightness " << paper_white << " puts diffuse white at " << white
      << " nits, the game at " << game_white;
}

INSTANTIATE_TEST_SUITE_P(MenuPeaks, AddonFrameGameMenu,
                         ::testing::Values(GameMenuCase{false, 400.0f},
                                           GameMenuCase{false, 1000.0f},
                                           GameMenuCase{false, 2000.0f}, GameMenuCase{true, 400.0f},
                                           GameMenuCase{true, 1000.0f},
                                           GameMenuCase{true, 2000.0f}),
                         [](const auto& info) {
                           return std::string(info.param.shipped ? "Shipped" : "Plain") +
                                  std::to_string(static_cast<int>(info.param.menu_peak_nits));
                         });

TEST_F(AddonFrame, UiBrightnessMovesTheUiAndLeavesTheScene) {
  StartWithAddon(PlainGame());
  double white = 0.0;
  for (const char* ui : {"100", "203", "350"}) {
    SetRows({{"ToneMapUINits", ui}});
    const Landing landing = Measure(NextFrame(), std::stod(ui));
    EXPECT_LE(landing.ui_worst_error, kBrightnessTolerance) << "UI Brightness " << ui;
    if (white != 0.0) {
      EXPECT_EQ(landing.white, white) << "UI Brightness " << ui << " moved the scene";
    }
    white = landing.white;
  }
}

}  // namespace
}  // namespace luxara::tests
