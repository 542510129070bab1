// The injected block's layout, the game curve model, the game-peak solve, the row transforms and
// the present handler.
#include "addon/injection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "sim/device/unsimulated.h"
#include "templates/settings.h"

namespace luxara::starbolt {
namespace {

TEST(ShaderInjectDataLayout, FieldsAreFloatsBackToBackInListOrder) {
  // The GPU programs read the block by byte offset: the offsets the HLSL side assumes.
  struct Expected {
    // `offset` is in bytes and `index` is the field's position in the list, counted from 0.
    size_t offset;
    size_t index;
  };
  const Expected cases[] = {
      {offsetof(ShaderInjectData, peakWhiteNits), 0},
      {offsetof(ShaderInjectData, toneMapType), 3},
      {offsetof(ShaderInjectData, gammaCorrection), 11},
      {offsetof(ShaderInjectData, gamePeakInput), 12},
      {offsetof(ShaderInjectData, highlightExtension), 13},
      {offsetof(ShaderInjectData, rollOff), 14},
      {offsetof(ShaderInjectData, vanillaPlusColorShare), 15},
      {offsetof(ShaderInjectData, vignetteStrength), 19},
      {offsetof(ShaderInjectData, gameHdrOn), 20},
  };
  for (const Expected& c : cases) {
    // A float takes four bytes, so the field at index 11 must start at byte 44. A field inserted,
    // removed or widened ahead of a listed one shifts it and fails here.
    EXPECT_EQ(c.offset, 4 * c.index);
  }
  // The last listed field has index 20 and starts at byte 80, and its four bytes end the block at
  // 84. This also catches padding or a field added at the end, which the offsets alone would not
  // show.
  EXPECT_EQ(sizeof(ShaderInjectData), 84u);
}

// Reference values of the curve model, computed independently from its defining formulas.
TEST(GameCurveModel, MatchesReferenceValues) {
  // `k` is the curve parameter that GamePeakParameter must return for `peak`. It is not in
  // proportion to the peak: 1000 gives about 1345.6 and 4000 about 6956.1.
  struct Case {
    double peak;
    double k;
  };
  const Case peaks[] = {
      {48.0, 68.77867172625042},
      {203.0, 268.45532559967097},
      {1000.0, 1345.6107430229185},
      {4000.0, 6956.09261935795},
  };
  for (const Case& c : peaks) {
    // The tolerance scales with the expected value, so small and large peaks are held to the same
    // relative precision.
    EXPECT_NEAR(GamePeakParameter(c.peak), c.k, c.k * 1e-12) << "peak " << c.peak;
  }

  struct CurveCase {
    double scene;
    double peak;
    double nits;
  };
  const CurveCase curve[] = {
      {0.0001, 1000.0, 2.933631504816195e-08},  // below the spline: the floor of the RRT
      {0.01, 1000.0, 0.008589478127454604},     // low spline segment
      {0.18, 1000.0, 23.22367404915466},        // high spline segment
      {1.0, 1000.0, 208.11430210572783},       {4.0, 400.0, 243.38480582022908},
      {45.254834, 1000.0, 1000.0000017053899},  // the top of the input range reaches the peak
      {100.0, 1000.0, 1000.0000017053899},      // inputs above it are clamped
  };
  for (const CurveCase& c : curve) {
    // A fixed tolerance would be useless here, as the results run from about 3e-8 to 1000 nits. A
    // relative one keeps the darkest case as strict as the brightest.
    EXPECT_NEAR(GameCurveNits(c.scene, GamePeakParameter(c.peak)), c.nits, c.nits * 1e-10)
        << "scene " << c.scene << " peak " << c.peak;
  }
}

TEST(GameCurveModel, SceneOneBrightensWithThePeak) {
  double previous = 0.0;
  // The peaks run 30, 45, 67.5 and so on up to about 19705. Strictly rising results mean that a
  // given brightness belongs to at most one peak, so the inverse sought by the solve has a single
  // answer.
  for (double peak = 30.0; peak <= 20000.0; peak *= 1.5) {
    const double nits = GameCurveNits(1.0, GamePeakParameter(peak));
    EXPECT_GT(nits, previous) << "peak " << peak;
    previous = nits;
  }
}

// Checks the solve by going forward again: the solved input is fed through the curve at scene
// value 1.0 and must give back the requested game brightness. The last pair asks for a game
// brightness above the display peak.
TEST(GamePeakSolve, PutsSceneOneAtTheGameBrightness) {
  struct Case {
    double game;
    double peak;
  };
  const Case cases[] = {{203, 1000}, {48, 1000}, {100, 400}, {300, 4000}, {203, 48}};
  for (const Case& c : cases) {
    const GamePeakSolution s = SolveGamePeak(c.game, c.peak);
    const double reached = GameCurveNits(1.0, GamePeakParameter(s.game_peak_input));
    // The solved input is stored as a float, so the reached brightness is exact to float steps.
    EXPECT_NEAR(reached, c.game, c.game * 1e-5) << "game " << c.game << " peak " << c.peak;
  }
}

// For 203 nits against a peak of 1000 the solved input is about 943.4, and for 48 nits about
// 112.9. Requests of 10 and 50000 nits cannot be met, so the input stops at 30 and 20000.
TEST(GamePeakSolve, HighlightExtensionReachesThePeak) {
  struct Case {
    double game;
    double peak;
    double game_peak_input;
    double extension;
  };
  const Case cases[] = {
      // Reference values computed independently from the defining formulas.
      {203, 1000, 943.3654520222848, 1.006458382065648},
      {48, 1000, 112.87870717754633, 1.2021937010370105},
      // Game brightness outside what the search interval can reach: the ends of the interval.
      {10, 1000, 30.0, 1.2454739855314552},
      {50000, 1000, 20000.0, 0.83270510925502},
  };
  for (const Case& c : cases) {
    const GamePeakSolution s = SolveGamePeak(c.game, c.peak);
    EXPECT_NEAR(s.game_peak_input, c.game_peak_input, c.game_peak_input * 1e-6) << c.game;
    EXPECT_NEAR(s.highlight_extension, c.extension, 1e-6) << c.game;
  }
}

TEST(GamePeakSolve, NoExtensionWhenTheGameBrightnessMeetsOrPassesThePeak) {
  // With both values equal the extension may carry a tiny rounding remainder, hence the tolerance.
  // With game brightness 250 above peak 200 it must be exactly zero, not negative.
  EXPECT_NEAR(SolveGamePeak(300, 300).highlight_extension, 0.0, 1e-6);
  EXPECT_EQ(SolveGamePeak(250, 200).highlight_extension, 0.0f);
  EXPECT_GT(SolveGamePeak(200, 300).highlight_extension, 0.0f);
}

TEST(RowTransforms, MapShownValuesToProgramCodes) {
  struct Case {
    const char* row;
    float (*parse)(float);
    float shown;
    float code;
  };
  const Case cases[] = {
      {"tone mapper Vanilla", ParseToneMapType, 0, 0.0f},
      {"tone mapper Vanilla+", ParseToneMapType, 1, 4.0f},
      {"tone mapper LuxaraDRT", ParseToneMapType, 2, 3.0f},
      {"tone mapper out of range", ParseToneMapType, 3, 0.0f},
      {"tone mapper negative", ParseToneMapType, -1, 0.0f},
      {"roll-off Velvane", ParseRollOff, 0, 3.0f},
      {"roll-off Reinhard", ParseRollOff, 1, 1.0f},
      {"roll-off out of range", ParseRollOff, 2, 3.0f},
      {"LuxaraDRT colours 100%", ParseSdrColors, 100, 0.0f},
      {"LuxaraDRT colours 0%", ParseSdrColors, 0, 1.0f},
      {"LuxaraDRT colours 25%", ParseSdrColors, 25, 0.75f},
      {"strength neutral", templates::settings::FiftyIsNeutral, 50, 1.0f},
      {"strength full", templates::settings::FiftyIsNeutral, 100, 2.0f},
      {"strength off", templates::settings::FiftyIsNeutral, 0, 0.0f},
      {"percent", templates::settings::PercentToUnit, 40, 0.4f},
      {"percent full", templates::settings::PercentToUnit, 100, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.parse(c.shown), c.code) << c.row;
  }
}

TEST(RowTransforms, EachBrightnessRowSolvesAgainstTheOtherRowsDefaultWithoutATable) {
  const ShaderInjectData saved = shaderInjection;
  struct Case {
    const char* row;
    float (*parse)(float);
    float shown;
    double game_nits;
    double peak_nits;
  };
  // No table is attached: the other row's value is its template default (203 and 1000 nits).
  const Case cases[] = {
      {"peak", ParsePeakNits, 400.0f, 203.0, 400.0},
      {"game", ParseGameNits, 150.0f, 150.0, 1000.0},
  };
  for (const Case& c : cases) {
    shaderInjection = {};
    EXPECT_EQ(c.parse(c.shown), c.shown) << c.row;
    const GamePeakSolution expected = SolveGamePeak(c.game_nits, c.peak_nits);
    EXPECT_EQ(shaderInjection.gamePeakInput, expected.game_peak_input) << c.row;
    EXPECT_EQ(shaderInjection.highlightExtension, expected.highlight_extension) << c.row;
    // Only the two derived fields are written; the row's own field is its binding's business.
    EXPECT_EQ(shaderInjection.gameWhiteNits, 0.0f) << c.row;
    EXPECT_EQ(shaderInjection.peakWhiteNits, 0.0f) << c.row;
  }
  shaderInjection = saved;
}

class FakeSwapchain final : public sim::UnsimulatedSwapchain {
 public:
  explicit FakeSwapchain(reshade::api::color_space space) : space_(space) {}
  reshade::api::device* get_device() override { return nullptr; }
  reshade::api::color_space get_color_space() const override { return space_; }

 private:
  reshade::api::color_space space_;
};

// The two HDR10 spaces and linear extended sRGB count as HDR. Plain sRGB, `unknown` and a value
// outside the named ones, 77, must give 0.
TEST(PresentHandler, SetsGameHdrOnFromTheColourSpaceAndNothingElse) {
  using reshade::api::color_space;
  struct Case {
    color_space space;
    float hdr_on;
  };
  const Case cases[] = {
      {color_space::extended_srgb_linear, 1.0f},
      {color_space::srgb_nonlinear, 0.0f},
      {color_space::hdr10_st2084, 1.0f},
      {color_space::unknown, 0.0f},
      {color_space::hdr10_hlg, 1.0f},
      {static_cast<color_space>(77), 0.0f},
  };
  const ShaderInjectData saved = shaderInjection;
  for (const Case& c : cases) {
    FakeSwapchain swapchain(c.space);
    // The queue and the remaining arguments are null or zero, so the handler has to get its answer
    // from the swapchain alone.
    OnPresent(nullptr, &swapchain, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(shaderInjection.gameHdrOn, c.hdr_on) << static_cast<uint32_t>(c.space);
    // The one field that may differ is set back in a copy, and the whole block is then compared
    // bytewise. This works because the block is floats without padding, and it covers fields added
    // later without a change here.
    ShaderInjectData others = shaderInjection;
    others.gameHdrOn = saved.gameHdrOn;
    EXPECT_EQ(std::memcmp(&others, &saved, sizeof(others)), 0);
  }
  shaderInjection = saved;
}

}  // namespace
}  // namespace luxara::starbolt
