// The lens-effects pass (and the same chain at the start of the tone-map pass): the filter, the
// add-on's effect factors, mirroring.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "tests/gpu/kernels/gpu_test_context.h"
#include "tests/gpu/programs/program_bench.h"

namespace luxara::tests {
namespace {

using shaders::ProgramBuild;

// Number of colour channels (RGB) whose bits differ.
int RgbBitDifferences(const Image& a, const Image& b) {
  return BitDifferences(a, b, 3);
}

// Only the scene read and bloom: the effects under test are switched on one by one.
ToneMapConstants PlainConstants() {
  ToneMapConstants c = GameFrameConstants();
  c.filterOn = 0.0f;
  c.caOn = 0.0f;
  c.flareOn = 0.0f;
  c.sCurveStrength = 0.0f;
  return c;
}

class LensEffects : public ::testing::Test {
 protected:
  LensEffects() : bench_(GpuContext()) {}
  Image Run(const ToneMapConstants& constants,
            const starbolt::ShaderInjectData& injection = DefaultInjection()) {
    return bench_.RunLensEffects(ProgramBuild::kLuxara, constants, injection);
  }
  ProgramBench bench_;
};

TEST_F(LensEffects, NeutralFilterWeightsLeaveThePictureUnchanged) {
  ToneMapConstants filtered = PlainConstants();
  filtered.filterOn = 1.0f;
  filtered.filterWeightCentre = 1.0f;
  filtered.filterWeightEdge = 0.0f;
  filtered.filterWeightCorner = 0.0f;
  EXPECT_EQ(RgbBitDifferences(Run(filtered), Run(PlainConstants())), 0);

  filtered.filterWeightCentre = 0.6f;
  filtered.filterWeightEdge = 0.07f;
  filtered.filterWeightCorner = 0.03f;
  EXPECT_GT(RgbBitDifferences(Run(filtered), Run(PlainConstants())), 0)
      << "a local-contrast filter changes the picture";
}

TEST_F(LensEffects, FilterCountsFarNeighboursAsSixTenthsOfAStop) {
  // A flat grey field with one pixel above (12, 9) made much brighter; with edge weight 1/4 and
  // centre weight 0 the flat field cancels, and the bright neighbour adds 1/4 of its clamped
  // distance: 0.15 stops, however bright it is.
  ToneMapConstants filtered = PlainConstants();
  filtered.bloomOn = 0.0f;
  filtered.filterOn = 1.0f;
  filtered.filterWeightCentre = 0.0f;
  filtered.filterWeightEdge = 0.25f;
  filtered.filterWeightCorner = 0.0f;
  std::vector<float> outputs;
  for (const float bright : {4.0f, 400.0f}) {
    std::vector<float> field;
    for (uint32_t y = 0; y < ProgramBench::kHeight; ++y) {
      for (uint32_t x = 0; x < ProgramBench::kWidth; ++x) {
        const float v = (x == 12 && y == 8) ? bright : 0.25f;
        field.insert(field.end(), {v, v, v, 1.0f});
      }
    }
    bench_.Fill(bench_.scene(), field);
    outputs.push_back(Run(filtered).At(12, 9)[1]);
  }
  EXPECT_NEAR(outputs[0], 0.25f * std::exp2(0.15f), 1e-5f);
  EXPECT_EQ(outputs[0], outputs[1]);
}

// Settings that must leave an effect out entirely, against the same frame with its switch off.
struct SkippedEffect {
  std::string name;
  float ToneMapConstants::*effectSwitch;
  float starbolt::ShaderInjectData::*factor;
};

TEST_F(LensEffects, AZeroFactorWithTheGameInHdrSkipsTheEffect) {
  const std::vector<SkippedEffect> table = {
      {"chromatic aberration", &ToneMapConstants::caOn,
       &starbolt::ShaderInjectData::chromaticAberrationStrength},
      {"bloom", &ToneMapConstants::bloomOn, &starbolt::ShaderInjectData::bloomStrength},
  };
  for (const SkippedEffect& effect : table) {
    ToneMapConstants on = PlainConstants();
    on.*effect.effectSwitch = 1.0f;
    ToneMapConstants off = on;
    off.*effect.effectSwitch = 0.0f;
    starbolt::ShaderInjectData zero = DefaultInjection();
    zero.*effect.factor = 0.0f;
    const Image reference = Run(off, zero);
    EXPECT_EQ(RgbBitDifferences(Run(on, zero), reference), 0) << effect.name << " at factor 0";
    EXPECT_GT(RgbBitDifferences(Run(on), reference), 0) << effect.name << " at factor 1";

    starbolt::ShaderInjectData sdrGame = zero;
    sdrGame.gameHdrOn = 0.0f;
    EXPECT_GT(RgbBitDifferences(Run(on, sdrGame), reference), 0)
        << effect.name << ": without game HDR the game's strength applies";
  }
}

TEST_F(LensEffects, AMirroredDispatchWritesAMirroredImage) {
  ToneMapConstants mirrored = PlainConstants();
  mirrored.mirrorWidth = ProgramBench::kWidth - 1;
  const Image straight = Run(PlainConstants());
  const Image flipped = Run(mirrored);
  int wrong = 0;
  for (uint32_t y = 0; y < ProgramBench::kHeight; ++y) {
    for (uint32_t x = 0; x < ProgramBench::kWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        wrong += flipped.At(x, y)[c] != straight.At(ProgramBench::kWidth - 1 - x, y)[c];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_NE(straight.At(0, 3)[0], straight.At(ProgramBench::kWidth - 1, 3)[0])
      << "the test scene is not symmetric";
}

TEST_F(LensEffects, VanillaBuildMatchesOursAtNeutralFactors) {
  const ToneMapConstants all = GameFrameConstants();
  const Image ours = bench_.RunLensEffects(ProgramBuild::kLuxara, all, DefaultInjection());
  const Image vanilla = bench_.RunLensEffects(ProgramBuild::kVanilla, all, DefaultInjection());
  EXPECT_EQ(RgbBitDifferences(ours, vanilla), 0);
}

}  // namespace
}  // namespace luxara::tests
