// The tone-map pass over a test frame: when it must give the game's own picture bit for bit,
// what the Vanilla+ and LuxaraDRT paths promise, and that the output is always valid PQ.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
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

// Number of channels (RGBA) whose bits differ.
int RgbaBitDifferences(const Image& a, const Image& b) {
  return BitDifferences(a, b, 4);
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

  ToneMapOutput Ours(const ToneMapConstants& constants, const starbolt::ShaderInjectData& injection,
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

starbolt::ShaderInjectData WithToneMapper(float toneMapType) {
  starbolt::ShaderInjectData data = DefaultInjection();
  data.toneMapType = toneMapType;
  return data;
}

TEST_F(ToneMap, VanillaModeGivesTheGamesOwnFrameBitForBit) {
  // Every effect of the chain on, UI and final LUT included.
  const ToneMapConstants frame = GameFrameConstants();
  const ToneMapOutput game = Game(frame);
  const ToneMapOutput ours = Ours(frame, WithToneMapper(starbolt::kToneMapVanilla));
  EXPECT_EQ(RgbaBitDifferences(ours.withUi, game.withUi), 0);
  EXPECT_EQ(RgbaBitDifferences(ours.withoutUi, game.withoutUi), 0);
}

TEST_F(ToneMap, GivesTheGamesOwnResultWheneverTheAddOnPathIsOff) {
  struct OffCase {
    std::string name;
    starbolt::ShaderInjectData injection;
    bool vanillaLut;  // a LUT without k
    float outputGamma;
  };
  starbolt::ShaderInjectData sdrGame = WithToneMapper(starbolt::kToneMapVanillaPlus);
  sdrGame.gameHdrOn = 0.0f;
  // Without game HDR the add-on's factors are not applied either.
  sdrGame.bloomStrength = 2.0f;
  sdrGame.chromaticAberrationStrength = 0.0f;
  sdrGame.vignetteStrength = 2.0f;
  const std::vector<OffCase> table = {
      {"game HDR flag 0", sdrGame, false, 2.4f},
      {"tone mapper 0", WithToneMapper(starbolt::kToneMapVanilla), false, 2.4f},
      {"LUT without k, Vanilla+", WithToneMapper(starbolt::kToneMapVanillaPlus), true, 2.4f},
      {"LUT without k, LuxaraDRT", WithToneMapper(starbolt::kToneMapLuxaraDrt), true, 2.4f},
      {"SDR output (outputGamma 0)", WithToneMapper(starbolt::kToneMapLuxaraDrt), false, 0.0f},
  };
  for (const OffCase& c : table) {
    ToneMapConstants frame = GameFrameConstants();
    frame.outputGamma = c.outputGamma;
    const ToneMapOutput game = Game(frame);
    const ToneMapOutput ours = Ours(frame, c.injection, c.vanillaLut);
    EXPECT_EQ(RgbaBitDifferences(ours.withUi, game.withUi), 0) << c.name;
    EXPECT_EQ(RgbaBitDifferences(ours.withoutUi, game.withoutUi), 0) << c.name;
  }
  for (const float toneMapper : {starbolt::kToneMapVanillaPlus, starbolt::kToneMapLuxaraDrt}) {
    EXPECT_GT(RgbaBitDifferences(Ours(GameFrameConstants(), WithToneMapper(toneMapper)).withUi,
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
  for (const float toneMapper : {starbolt::kToneMapVanilla, starbolt::kToneMapLuxaraDrt}) {
    EXPECT_EQ(RgbaBitDifferences(Ours(GameFrameConstants(), WithToneMapper(toneMapper)).withUi,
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
    EXPECT_EQ(RgbaBitDifferences(Game(grained).withoutUi, Game(exposed).withoutUi), 0)
        << "noise " << noise;
  }
}

TEST_F(ToneMap, FinalLutScalesChannelsAboveOne) {
  // SDR output keeps the composite unencoded, so the final LUT's effect shows directly. A LUT
  // that halves red must halve every red value, those above 1 included (read at 1, scaled back).
  bench_.Fill(bench_.finalLut(), MakeGradingLut([](float r, float g, float b) {
                return Rgba{0.5f * r, g, b, 1.0f};
              }));
  ToneMapConstants plain = GameFrameConstants();
  plain.outputGamma = 0.0f;
  plain.finalLutStrength = 0.0f;
  ToneMapConstants graded = plain;
  graded.finalLutStrength = 1.0f;
  const Image before = Game(plain).withUi;
  const Image after = Game(graded).withUi;
  int aboveOne = 0;
  for (size_t i = 0; i < before.texels.size(); ++i) {
    const Rgba& b = before.texels[i];
    aboveOne += b[0] > 1.0f;
    EXPECT_NEAR(after.texels[i][0], 0.5f * b[0], 5e-4f * std::max(b[0], 1.0f)) << "pixel " << i;
    for (int c = 1; c < 3; ++c) {
      EXPECT_NEAR(after.texels[i][c], b[c], 5e-4f * std::max(b[c], 1.0f)) << "pixel " << i;
    }
  }
  EXPECT_GT(aboveOne, 10) << "the frame has red values above 1";
}

// PQ of linear BT.709 nits through the encoder's rounded BT.2020 matrix, in double.
std::array<double, 3> ExpectedPq(const std::array<double, 3>& nits) {
  const double m[3][3] = {
      {0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.088, 0.8956}};
  std::array<double, 3> out{};
  for (int row = 0; row < 3; ++row) {
    const double y = (m[row][0] * nits[0] + m[row][1] * nits[1] + m[row][2] * nits[2]) / 1e4;
    const double ym = std::pow(y, 2610.0 / 16384.0);
    out[row] = std::pow((0.8359375 + 18.8515625 * ym) / (1.0 + 18.6875 * ym), 78.84375);
  }
  return out;
}

TEST_F(ToneMap, OpaqueUiShowsAtItsOwnBrightnessOnTheAddOnPaths) {
  // Opaque UI hides the scene; its premultiplied colour u decodes to u^2.4 x the UI brightness
  // on the add-on paths and x outputNits (300) in the game's own picture.
  const Rgba ui = {0.5f, 0.4f, 0.2f, 1.0f};
  std::vector<float> layer;
  for (uint32_t y = 0; y < ProgramBench::kHeight; ++y) {
    for (uint32_t x = 0; x < ProgramBench::kWidth; ++x) {
      layer.insert(layer.end(), ui.begin(), ui.end());
    }
  }
  bench_.Fill(bench_.ui(), layer);
  ToneMapConstants frame = GameFrameConstants();
  frame.finalLutStrength = 0.0f;
  struct UiCase {
    std::string name;
    float toneMapper;
    float uiNits;
    double expectedNits;
  };
  const std::vector<UiCase> table = {
      {"Vanilla", starbolt::kToneMapVanilla, 80.0f, 300.0},
      {"Vanilla+", starbolt::kToneMapVanillaPlus, 100.0f, 100.0},
      {"LuxaraDRT", starbolt::kToneMapLuxaraDrt, 400.0f, 400.0},
  };
  for (const UiCase& c : table) {
    starbolt::ShaderInjectData data = WithToneMapper(c.toneMapper);
    data.uiWhiteNits = c.uiNits;
    const Image out = Ours(frame, data).withUi;
    std::array<double, 3> nits{};
    for (int ch = 0; ch < 3; ++ch) {
      nits[ch] = std::pow(ui[ch], 2.4) * c.expectedNits;
    }
    const std::array<double, 3> expected = ExpectedPq(nits);
    for (const uint32_t x : {3u, 16u, 30u}) {
      for (int ch = 0; ch < 3; ++ch) {
        EXPECT_NEAR(out.At(x, 7)[ch], expected[ch], 2e-5) << c.name << ", x " << x;
      }
    }
  }
}

// Linear BT.2020 nits of a PQ pixel.
std::array<double, 3> Nits(const Rgba& pq) {
  return {PqToNits(pq[0]), PqToNits(pq[1]), PqToNits(pq[2])};
}

TEST_F(ToneMap, NoPixelUiIncludedExceedsThePeak) {
  // White UI text over half the frame, opaque and translucent, with every effect and the final
  // grading LUT on: neither the UI brightness nor the composite nor the LUT after it may take a
  // pixel above the peak; below the peak the UI shows at its own brightness.
  std::vector<float> layer;
  for (uint32_t y = 0; y < ProgramBench::kHeight; ++y) {
    for (uint32_t x = 0; x < ProgramBench::kWidth; ++x) {
      const float alpha = x < 8 ? 1.0f : (x < 16 ? 0.5f : 0.0f);
      layer.insert(layer.end(), {alpha, alpha, alpha, alpha});
    }
  }
  bench_.Fill(bench_.ui(), layer);
  struct PeakCase {
    float toneMapper;
    float peak;
    float uiNits;
  };
  const std::vector<PeakCase> table = {
      {starbolt::kToneMapLuxaraDrt, 48.0f, 203.0f},
      {starbolt::kToneMapLuxaraDrt, 48.0f, 500.0f},
      {starbolt::kToneMapVanillaPlus, 48.0f, 203.0f},
      {starbolt::kToneMapLuxaraDrt, 400.0f, 500.0f},
      {starbolt::kToneMapVanillaPlus, 400.0f, 203.0f},
      {starbolt::kToneMapLuxaraDrt, 1000.0f, 203.0f},
  };
  for (const PeakCase& c : table) {
    starbolt::ShaderInjectData data = WithToneMapper(c.toneMapper);
    data.peakWhiteNits = c.peak;
    data.uiWhiteNits = c.uiNits;
    const starbolt::GamePeakSolution solved = starbolt::SolveGamePeak(data.gameWhiteNits, c.peak);
    data.gamePeakInput = solved.game_peak_input;
    data.highlightExtension = solved.highlight_extension;
    const std::string name = "tone mapper " + std::to_string(c.toneMapper) + ", peak " +
                             std::to_string(c.peak) + ", UI " + std::to_string(c.uiNits);
    const ToneMapOutput out = Ours(GameFrameConstants(), data);
    double brightest = 0.0;
    for (const Image* image : {&out.withUi, &out.withoutUi}) {
      for (const Rgba& texel : image->texels) {
        const std::array<double, 3> n = Nits(texel);
        brightest = std::max({brightest, n[0], n[1], n[2]});
      }
    }
    EXPECT_LE(brightest, c.peak * 1.0005) << name;
    // Opaque UI without the final LUT: white at the lesser of the UI brightness and the peak.
    ToneMapConstants noLut = GameFrameConstants();
    noLut.finalLutStrength = 0.0f;
    const std::array<double, 3> white = Nits(Ours(noLut, data).withUi.At(3, 7));
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(white[ch], std::min(c.uiNits, c.peak), 2e-3 * c.peak) << name;
    }
  }
}

TEST_F(ToneMap, FullVanillaPlusShareGivesVanillaPlusChromaticityAtDrtBrightness) {
  ToneMapConstants frame = GameFrameConstants();
  frame.finalLutStrength = 0.0f;  // a per-channel LUT would bend the chromaticities
  starbolt::ShaderInjectData drt = WithToneMapper(starbolt::kToneMapLuxaraDrt);
  drt.gammaCorrection = 0.0f;
  drt.vanillaPlusColorShare = 1.0f;
  const Image mixed = Ours(frame, drt).withoutUi;
  drt.vanillaPlusColorShare = 0.0f;
  const Image pure = Ours(frame, drt).withoutUi;
  starbolt::ShaderInjectData vanillaPlus = drt;
  vanillaPlus.toneMapType = starbolt::kToneMapVanillaPlus;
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
  EXPECT_GT(RgbaBitDifferences(mixed, pure), 0) << "the share changes the picture";
}

// The frame without lens effects: the first row is then the neutral ramp itself (the exposure
// factors multiply to 1), scene luminance 2^(-9 + 15 x / 31) at column x.
ToneMapConstants RampConstants() {
  ToneMapConstants plain = GameFrameConstants();
  plain.filterOn = plain.caOn = plain.bloomOn = plain.flareOn = plain.grainOn = 0.0f;
  plain.sCurveStrength = 0.0f;
  plain.vignetteRadius = 2.0f;
  plain.finalLutStrength = 0.0f;
  return plain;
}

TEST_F(ToneMap, DrtTakesDarkColoursStraightFromTheGradedSdrPicture) {
  // At or below scene luminance 0.232233 the highlight colours never blend in.
  starbolt::ShaderInjectData vanillaPlusColours = WithToneMapper(starbolt::kToneMapLuxaraDrt);
  starbolt::ShaderInjectData sdrColours = vanillaPlusColours;
  sdrColours.highlightColors = 1.0f;
  const Image a = Ours(RampConstants(), vanillaPlusColours).withoutUi;
  const Image b = Ours(RampConstants(), sdrColours).withoutUi;
  int brightDiffering = 0;
  for (uint32_t x = 0; x < ProgramBench::kWidth; ++x) {
    const bool dark = std::exp2(-9.0 + 15.0 * x / 31.0) <= 0.232233;
    const bool same = a.At(x, 0) == b.At(x, 0);
    if (dark) {
      EXPECT_TRUE(same) << "x " << x;
    } else {
      brightDiffering += !same;
    }
  }
  EXPECT_GT(brightDiffering, 5);
}

TEST_F(ToneMap, AGreyRampStaysMonotonicAndWithinThePeak) {
  // Every tone mapper must keep the ramp's order, and the add-on's ones must stay within the
  // peak.
  const ToneMapConstants plain = RampConstants();
  struct RampCase {
    std::string name;
    float toneMapper;
    float peak;
    float rollOff;
  };
  const std::vector<RampCase> table = {
      {"Vanilla", starbolt::kToneMapVanilla, 1000.0f, starbolt::kRollOffReinhard},
      {"Vanilla+ at 1000 nits", starbolt::kToneMapVanillaPlus, 1000.0f, starbolt::kRollOffReinhard},
      {"Vanilla+ at 400 nits", starbolt::kToneMapVanillaPlus, 400.0f, starbolt::kRollOffReinhard},
      {"LuxaraDRT Reinhard", starbolt::kToneMapLuxaraDrt, 1000.0f, starbolt::kRollOffReinhard},
      {"LuxaraDRT Velvane at 600", starbolt::kToneMapLuxaraDrt, 600.0f, starbolt::kRollOffVelvane},
  };
  for (const RampCase& c : table) {
    starbolt::ShaderInjectData data = WithToneMapper(c.toneMapper);
    data.peakWhiteNits = c.peak;
    const starbolt::GamePeakSolution solved = starbolt::SolveGamePeak(203.0, c.peak);
    data.gamePeakInput = solved.game_peak_input;
    data.highlightExtension = solved.highlight_extension;
    data.rollOff = c.rollOff;
    const Image out = Ours(plain, data).withoutUi;
    double previous = -1.0;
    for (uint32_t x = 0; x < ProgramBench::kWidth; ++x) {
      const std::array<double, 3> nits = Nits(out.At(x, 0));
      const double top = std::max({nits[0], nits[1], nits[2]});
      // The grading LUTs tint the greys, so the order is that of the luminance. Near the top,
      // where the curves saturate, the highlight colours and the peak clamp shift the hue a
      // little, and luminance may dip by a few hundredths of a percent: allowed, no more.
      const double luminance = 0.2627002 * nits[0] + 0.67799807 * nits[1] + 0.059301715 * nits[2];
      EXPECT_GE(luminance, previous * 0.998) << c.name << ", x " << x;
      previous = luminance;
      if (c.toneMapper != starbolt::kToneMapVanilla) {
        EXPECT_LE(top, c.peak * 1.001) << c.name << ", x " << x;
      }
    }
    if (c.toneMapper != starbolt::kToneMapVanilla) {
      EXPECT_GT(previous, 0.5 * c.peak) << c.name << ": the brightest grey nears the peak";
    }
  }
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
      {"Vanilla", starbolt::kToneMapVanilla, 0, starbolt::kRollOffReinhard, 1, 0, 0},
      {"Vanilla+", starbolt::kToneMapVanillaPlus, 0, starbolt::kRollOffReinhard, 1, 0, 0},
      {"Vanilla+ graded", starbolt::kToneMapVanillaPlus, 0, starbolt::kRollOffReinhard, 0, 1, 0},
      {"DRT Reinhard 2.2", starbolt::kToneMapLuxaraDrt, 1, starbolt::kRollOffReinhard, 1, 0, 0},
      {"DRT Velvane 2.4", starbolt::kToneMapLuxaraDrt, 2, starbolt::kRollOffVelvane, 1, 0, 0.5f},
      {"DRT extreme grade", starbolt::kToneMapLuxaraDrt, 1, starbolt::kRollOffVelvane, 0, 1, 1},
  };
  for (const Variant& v : variants) {
    starbolt::ShaderInjectData data = WithToneMapper(v.toneMapper);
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
