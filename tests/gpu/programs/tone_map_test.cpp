// The tone-map pass over a test frame: when it must give the game's own picture bit for bit,
// what the Vanilla+ and LuxaraDRT paths promise, and that the output is always valid PQ.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/gpu/kernels/gpu_test_context.h"
#include "tests/gpu/programs/program_bench.h"

namespace luxara::tests {
namespace {

using shaders::ProgramBuild;

int BitDifferences(const Image& a, const Image& b) {
  int differences = 0;
  for (size_t i = 0; i < a.texels.size(); ++i) {
    for (int c = 0; c < 4; ++c) {
      differences +=
          std::bit_cast<uint32_t>(a.texels[i][c]) != std::bit_cast<uint32_t>(b.texels[i][c]);
    }
  }
  return differences;
}

class ToneMap : public ::testing::Test {
 protected:
  ToneMap() : bench_(GpuContext()) {
    MiscConstants lut;
    lut.lutPeakParam = 1.25f;
    lut.lutWeights[0] = 0.4f;
    lut.lutWeights[1] = 0.3f;
    const sim::gpu::Texture warm =
        bench_.AddGradingLut(MakeGradingLut([](float r, float g, float b) {
          return Rgba{std::min(r * 1.1f, 1.0f), g, b * 0.8f, 1};
        }));
    const sim::gpu::Texture crushed =
        bench_.AddGradingLut(MakeGradingLut([](float r, float g, float b) {
          return Rgba{r * r, g * g, b * b, 1.0f};
        }));
    const std::vector<sim::gpu::Texture> grading = {warm, crushed};
    ourLut_ = bench_.BuildLut(ProgramBuild::kLuxara, "LutBlend2Program", lut, grading);
    vanillaLut_ = bench_.BuildLut(ProgramBuild::kVanilla, "LutBlend2Program", lut, grading);
  }

  ToneMapOutput Ours(const ToneMapConstants& constants, const mod::ShaderInjectData& injection,
                     bool vanillaLut = false) {
    return bench_.RunToneMap(ProgramBuild::kLuxara, vanillaLut ? vanillaLut_ : ourLut_, constants,
                             injection);
  }
  ToneMapOutput Game(const ToneMapConstants& constants) {
    return bench_.RunToneMap(ProgramBuild::kVanilla, vanillaLut_, constants, {});
  }

  ProgramBench bench_;
  sim::gpu::Texture ourLut_;
  sim::gpu::Texture vanillaLut_;
};

mod::ShaderInjectData WithToneMapper(float toneMapType) {
  mod::ShaderInjectData data = DefaultInjection();
  data.toneMapType = toneMapType;
  return data;
}

TEST_F(ToneMap, VanillaModeGivesTheGamesOwnFrameBitForBit) {
  // Every effect of the chain on, UI and final LUT included.
  const ToneMapConstants frame = GameFrameConstants();
  const ToneMapOutput game = Game(frame);
  const ToneMapOutput ours = Ours(frame, WithToneMapper(mod::kToneMapVanilla));
  EXPECT_EQ(BitDifferences(ours.withUi, game.withUi), 0);
  EXPECT_EQ(BitDifferences(ours.withoutUi, game.withoutUi), 0);
}

TEST_F(ToneMap, GivesTheGamesOwnResultWheneverTheAddOnPathIsOff) {
  struct OffCase {
    std::string name;
    mod::ShaderInjectData injection;
    bool vanillaLut;  // a LUT without k
    float outputGamma;
  };
  mod::ShaderInjectData sdrGame = WithToneMapper(mod::kToneMapVanillaPlus);
  sdrGame.gameHdrOn = 0.0f;
  // Without game HDR the add-on's factors are not applied either.
  sdrGame.bloomStrength = 2.0f;
  sdrGame.chromaticAberrationStrength = 0.0f;
  sdrGame.vignetteStrength = 2.0f;
  const std::vector<OffCase> table = {
      {"game HDR flag 0", sdrGame, false, 2.4f},
      {"tone mapper 0", WithToneMapper(mod::kToneMapVanilla), false, 2.4f},
      {"LUT without k, Vanilla+", WithToneMapper(mod::kToneMapVanillaPlus), true, 2.4f},
      {"LUT without k, LuxaraDRT", WithToneMapper(mod::kToneMapLuxaraDrt), true, 2.4f},
      {"SDR output (outputGamma 0)", WithToneMapper(mod::kToneMapLuxaraDrt), false, 0.0f},
  };
  for (const OffCase& c : table) {
    ToneMapConstants frame = GameFrameConstants();
    frame.outputGamma = c.outputGamma;
    const ToneMapOutput game = Game(frame);
    const ToneMapOutput ours = Ours(frame, c.injection, c.vanillaLut);
    EXPECT_EQ(BitDifferences(ours.withUi, game.withUi), 0) << c.name;
    EXPECT_EQ(BitDifferences(ours.withoutUi, game.withoutUi), 0) << c.name;
  }
  for (const float toneMapper : {mod::kToneMapVanillaPlus, mod::kToneMapLuxaraDrt}) {
    EXPECT_GT(BitDifferences(Ours(GameFrameConstants(), WithToneMapper(toneMapper)).withUi,
                             Game(GameFrameConstants()).withUi),
              0)
        << "tone mapper " << toneMapper << " with a valid LUT changes the picture";
  }
}

TEST_F(ToneMap, NeutralGrainLeavesTheFrameUnchanged) {
  std::vector<float> half(ProgramBench::kWidth * ProgramBench::kHeight * 4, 0.5f);
  bench_.Fill(bench_.grainNoise(), half);
  ToneMapConstants without = GameFrameConstants();
  without.grainOn = 0.0f;
  for (const float toneMapper : {mod::kToneMapVanilla, mod::kToneMapLuxaraDrt}) {
    EXPECT_EQ(BitDifferences(Ours(GameFrameConstants(), WithToneMapper(toneMapper)).withUi,
                             Ours(without, WithToneMapper(toneMapper)).withUi),
              0)
        << "tone mapper " << toneMapper;
  }
}

TEST_F(ToneMap, GrainScalesLikeExposure) {
  // Noise 0 halves and 1 doubles at full strength: the same frame as exposure x 0.5 or x 2.
  for (const auto& [noise, exposure] : {std::pair{0.0f, 0.5f}, std::pair{1.0f, 2.0f}}) {
    std::vector<float> flat(ProgramBench::kWidth * ProgramBench::kHeight * 4, noise);
    bench_.Fill(bench_.grainNoise(), flat);
    ToneMapConstants grained = GameFrameConstants();
    grained.grainStrength = 1.0f;
    ToneMapConstants exposed = GameFrameConstants();
    exposed.grainOn = 0.0f;
    exposed.exposureScale *= exposure;
    EXPECT_EQ(BitDifferences(Game(grained).withoutUi, Game(exposed).withoutUi), 0)
        << "noise " << noise;
  }
}

// Linear BT.2020 nits of a PQ pixel.
std::array<double, 3> Nits(const Rgba& pq) {
  return {PqToNits(pq[0]), PqToNits(pq[1]), PqToNits(pq[2])};
}

TEST_F(ToneMap, FullVanillaPlusShareGivesVanillaPlusChromaticityAtDrtBrightness) {
  ToneMapConstants frame = GameFrameConstants();
  frame.finalLutStrength = 0.0f;  // a per-channel LUT would bend the chromaticities
  mod::ShaderInjectData drt = WithToneMapper(mod::kToneMapLuxaraDrt);
  drt.gammaCorrection = 0.0f;
  drt.vanillaPlusColorShare = 1.0f;
  const Image mixed = Ours(frame, drt).withoutUi;
  drt.vanillaPlusColorShare = 0.0f;
  const Image pure = Ours(frame, drt).withoutUi;
  mod::ShaderInjectData vanillaPlus = drt;
  vanillaPlus.toneMapType = mod::kToneMapVanillaPlus;
  const Image reference = Ours(frame, vanillaPlus).withoutUi;

  int checked = 0;
  for (size_t i = 0; i < mixed.texels.size(); ++i) {
    const std::array<double, 3> m = Nits(mixed.texels[i]);
    const std::array<double, 3> r = Nits(reference.texels[i]);
    const double mSum = m[0] + m[1] + m[2];
    const double rSum = r[0] + r[1] + r[2];
    if (mSum < 0.5 || rSum < 0.5) {
      continue;  // too dark for a stable chromaticity
    }
    ++checked;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(m[c] / mSum, r[c] / rSum, 2e-3) << "pixel " << i << ", channel " << c;
    }
  }
  EXPECT_GT(checked, 200);
  EXPECT_GT(BitDifferences(mixed, pure), 0) << "the share changes the picture";
}

TEST_F(ToneMap, OutputIsValidPqForAnyFiniteScene) {
  const float big = std::numeric_limits<float>::max();
  const float tiny = std::numeric_limits<float>::denorm_min();
  const std::vector<float> extremes = {0.0f,   -0.0f, tiny, -tiny, 1e-30f, 1e30f,
                                       -1e30f, big,   -big, 1.0f,  -1.0f,  65504.0f};
  std::vector<float> scene;
  for (uint32_t i = 0; i < ProgramBench::kWidth * ProgramBench::kHeight; ++i) {
    // Every combination of extremes across the three channels, cycling through the frame.
    const size_t n = extremes.size();
    scene.insert(scene.end(),
                 {extremes[i % n], extremes[(i / n) % n], extremes[(i / (n * n)) % n], 1.0f});
  }
  bench_.Fill(bench_.scene(), scene);

  struct Variant {
    std::string name;
    float toneMapper;
    float gammaCorrection;
    float rollOff;
    float contrast;
    float blowout;
    float share;
  };
  const std::vector<Variant> variants = {
      {"Vanilla", mod::kToneMapVanilla, 0, mod::kRollOffReinhard, 1, 0, 0},
      {"Vanilla+", mod::kToneMapVanillaPlus, 0, mod::kRollOffReinhard, 1, 0, 0},
      {"Vanilla+ graded", mod::kToneMapVanillaPlus, 0, mod::kRollOffReinhard, 0, 1, 0},
      {"DRT Reinhard 2.2", mod::kToneMapLuxaraDrt, 1, mod::kRollOffReinhard, 1, 0, 0},
      {"DRT Velvane 2.4", mod::kToneMapLuxaraDrt, 2, mod::kRollOffVelvane, 1, 0, 0.5f},
      {"DRT extreme grade", mod::kToneMapLuxaraDrt, 1, mod::kRollOffVelvane, 0, 1, 1},
  };
  for (const Variant& v : variants) {
    mod::ShaderInjectData data = WithToneMapper(v.toneMapper);
    data.gammaCorrection = v.gammaCorrection;
    data.rollOff = v.rollOff;
    data.colorGradeContrast = v.contrast;
    data.colorGradeBlowout = v.blowout;
    data.vanillaPlusColorShare = v.share;
    const ToneMapOutput out = Ours(GameFrameConstants(), data);
    int invalid = 0;
    for (const Image* image : {&out.withUi, &out.withoutUi}) {
      for (const Rgba& texel : image->texels) {
        for (int c = 0; c < 3; ++c) {
          invalid += !(texel[c] >= 0.0f && texel[c] <= 1.0f);
        }
      }
    }
    EXPECT_EQ(invalid, 0) << v.name;
  }
}

}  // namespace
}  // namespace luxara::tests
