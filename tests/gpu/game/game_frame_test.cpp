// Frames of the game stand-in: deterministic, of the size asked for, and with the game's own
// curve on the grey patch.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "addon/injection.h"
#include "sim/game/game.h"
#include "sim/game/transfer.h"
#include "sim/gpu/compute.h"

namespace luxara::tests {
namespace {

namespace game = sim::game;

class GameFrame : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim::gpu::OpenResult opened = sim::gpu::ComputeContext::Open({.validation = true});
    context_ = std::move(opened.context);
  }
  static void TearDownTestSuite() { context_.reset(); }
  void SetUp() override {
    if (!context_) {
      GTEST_SKIP() << "no Vulkan compute device";
    }
    errors_before_ = context_->ValidationErrorCount();
  }
  void TearDown() override {
    if (context_) {
      EXPECT_EQ(context_->ValidationErrorCount(), errors_before_) << "validation errors";
    }
  }

  game::PresentedFrame Render(const game::GameSettings& settings) {
    std::string error;
    const auto game = game::Game::Create(
        *context_, settings, game::BuiltInScene(settings.width, settings.height), error);
    EXPECT_NE(game, nullptr) << error;
    if (!game) {
      return {};
    }
    EXPECT_TRUE(game->RenderFrame());
    return game->ReadPresented();
  }

  static game::GameSettings Small() {
    game::GameSettings settings;
    settings.width = 160;
    settings.height = 96;
    return settings;
  }

 private:
  static inline std::unique_ptr<sim::gpu::ComputeContext> context_;
  size_t errors_before_ = 0;
};

TEST_F(GameFrame, TheSameFrameComesOutTheSameTwiceAndHasTheSizeAsked) {
  const game::PresentedFrame first = Render(Small());
  const game::PresentedFrame second = Render(Small());
  EXPECT_EQ(first.width, 160u);
  EXPECT_EQ(first.height, 96u);
  ASSERT_EQ(first.nits.size(), size_t{160} * 96 * 3);
  EXPECT_EQ(first.nits, second.nits);
}

TEST_F(GameFrame, TheGreyPatchShowsTheNitsOfTheGamesOwnCurve) {
  // Every effect off that would move the patch away from the curve.
  game::GameSettings settings = Small();
  settings.bloom = settings.chromatic_aberration = settings.vignette = false;
  settings.film_grain = settings.lens_flare = settings.local_contrast = false;
  settings.s_curve = 0.0f;
  settings.final_lut_strength = 0.0f;
  // And no grading LUT, which is not the curve's.
  settings.lut_builder = game::LutBuilder::kBase;
  for (const float menu_peak : {400.0f, 1000.0f}) {
    settings.menu_peak_nits = menu_peak;
    const game::PresentedFrame frame = Render(settings);
    ASSERT_FALSE(frame.nits.empty());
    const auto x = static_cast<size_t>(game::kGreyPatchCentre[0] * frame.width);
    const auto y = static_cast<size_t>(game::kGreyPatchCentre[1] * frame.height) + 4;
    const size_t i = (y * frame.width + x) * 3;
    const double nits =
        game::LuminanceBt2020({frame.nits[i], frame.nits[i + 1], frame.nits[i + 2]});
    const double scene = game::kGreyPatchValue * settings.auto_exposure * settings.exposure_scale;
    const double expected =
        mod::GameCurveNits(scene, mod::GamePeakParameter(game::kGameCurvePeakShare * menu_peak));
    EXPECT_NEAR(nits, expected, expected * 0.03) << "menu peak " << menu_peak;
  }
}

TEST_F(GameFrame, EveryDisplayGivesAPictureWithinItsRange) {
  for (const uint32_t space : {12u, 1u, 0u}) {
    game::GameSettings settings = Small();
    settings.dxgi_color_space = space;
    const game::PresentedFrame frame = Render(settings);
    ASSERT_FALSE(frame.nits.empty()) << space;
    float peak = 0.0f;
    for (const float v : frame.nits) {
      peak = std::max(peak, v);
    }
    const float limit = space == 0 ? 100.5f : 1100.0f;
    EXPECT_GT(peak, space == 0 ? 50.0f : 500.0f) << space;
    EXPECT_LT(peak, limit) << space;
  }
}

}  // namespace
}  // namespace luxara::tests
