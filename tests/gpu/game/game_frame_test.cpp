// Frames of the game stand-in: deterministic, of the size asked for, and with the game's own
// curve on the grey patch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "addon/injection.h"
#include "sim/game/game.h"
#include "sim/game/textures.h"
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

  // The game after rendering one frame of the built-in scene; nothing when it failed.
  std::unique_ptr<game::Game> RenderOnce(const game::GameSettings& settings) {
    std::string error;
    auto game = game::Game::Create(*context_, settings,
                                   game::BuiltInScene(settings.width, settings.height), error);
    EXPECT_NE(game, nullptr) << error;
    if (game && !game->RenderFrame()) {
      ADD_FAILURE() << "the frame failed";
      game.reset();
    }
    return game;
  }

  game::PresentedFrame Render(const game::GameSettings& settings) {
    const auto game = RenderOnce(settings);
    return game ? game->ReadPresented() : game::PresentedFrame{};
  }

  // What the game's lens-effects pass writes in a frame.
  std::vector<float> RenderLensEffects(const game::GameSettings& settings) {
    const auto game = RenderOnce(settings);
    return game ? game->ReadLensEffects() : std::vector<float>{};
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
    const double expected = starbolt::GameCurveNits(
        scene, starbolt::GamePeakParameter(game::kGameCurvePeakShare * menu_peak));
    EXPECT_NEAR(nits, expected, expected * 0.03) << "menu peak " << menu_peak;
  }
}

TEST_F(GameFrame, TheLensFlareAddsSoftShapesNotSpecks) {
  // The flare is what the lens-effects pass adds with it on (the frame with it less the frame
  // without, in scene light). Its ghosts are soft: from one pixel to the next the flare changes by
  // a small part of its largest value. Noise that jumped from texel to texel and an HDR ghost
  // source that the pass squares drew blocky coloured patches around every lamp and the sun.
  game::GameSettings settings;
  settings.width = 640;
  settings.height = 360;
  settings.s_curve = 0.0f;  // the flare added as it is, without the curve after it
  settings.local_contrast = false;
  const std::vector<float> with = RenderLensEffects(settings);
  settings.lens_flare = false;
  const std::vector<float> without = RenderLensEffects(settings);
  ASSERT_EQ(with.size(), size_t{640} * 360 * 3);
  ASSERT_EQ(with.size(), without.size());
  const auto flare = [&](uint32_t x, uint32_t y, int c) {
    const size_t i = (size_t{y} * settings.width + x) * 3 + c;
    return static_cast<double>(with[i]) - without[i];
  };
  double largest = 0.0;
  double steepest = 0.0;
  for (uint32_t y = 0; y + 1 < settings.height; ++y) {
    for (uint32_t x = 0; x + 1 < settings.width; ++x) {
      for (int c = 0; c < 3; ++c) {
        const double f = flare(x, y, c);
        largest = std::max(largest, std::abs(f));
        steepest = std::max(
            {steepest, std::abs(flare(x + 1, y, c) - f), std::abs(flare(x, y + 1, c) - f)});
      }
    }
  }
  EXPECT_GT(largest, 0.05) << "the flare shows";
  EXPECT_LT(steepest, 0.1 * largest) << "largest flare " << largest;
}

TEST(GameTextures, FlareNoiseIsSmoothAndSeamlessAndTheGhostSourceFaint) {
  const game::Picture noise = game::MakeFlareNoise();
  float steepest = 0.0f;
  for (uint32_t y = 0; y < noise.height; ++y) {
    for (uint32_t x = 0; x < noise.width; ++x) {
      const float* t = &noise.rgba[(size_t{y} * noise.width + x) * 4];
      // The pass samples it wrapped: the right and lower neighbours wrap round.
      const float* right = &noise.rgba[(size_t{y} * noise.width + (x + 1) % noise.width) * 4];
      const float* below = &noise.rgba[(size_t{(y + 1) % noise.height} * noise.width + x) * 4];
      for (int c = 0; c < 2; ++c) {
        steepest = std::max({steepest, std::abs(right[c] - t[c]), std::abs(below[c] - t[c])});
      }
      EXPECT_GE(t[1], 0.0f);
      EXPECT_LE(t[1], 1.0f);
    }
  }
  EXPECT_LT(steepest, 0.06f) << "largest step between neighbouring texels";

  const game::Picture ghost = game::MakeGhostSource(game::BuiltInScene(640, 360));
  float brightest = 0.0f;
  for (size_t i = 0; i < ghost.rgba.size(); i += 4) {
    brightest = std::max({brightest, ghost.rgba[i], ghost.rgba[i + 1], ghost.rgba[i + 2]});
  }
  EXPECT_GT(brightest, 0.05f) << "the lamps and the sun leave a ghost";
  EXPECT_LT(brightest, 0.25f);
}

TEST(GameTextures, EffectTexturesStayFiniteForAnyScene) {
  // A scene from a file may hold values up to the largest float; the game's effect textures are
  // half floats and must not overflow (the linear sampler reads an infinite texel as NaN).
  game::SceneImage scene{64, 36, std::vector<float>(size_t{64} * 36 * 4, 1.7e38f)};
  for (const game::Picture& picture :
       {game::MakeBloom(scene), game::MakeFlare(scene), game::MakeGhostSource(scene)}) {
    int infinite = 0;
    for (const float v : picture.rgba) {
      infinite += !std::isfinite(v) || v > 65504.0f;
    }
    EXPECT_EQ(infinite, 0);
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
