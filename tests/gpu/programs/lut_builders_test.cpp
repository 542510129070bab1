// The five GameLut builders: the stored curve, the packing of k into the alpha of the first row,
// the blend of the grading LUTs and the game's own (vanilla) build of the same source.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/gpu/kernels/aces_reference.h"
#include "tests/gpu/kernels/gpu_test_context.h"
#include "tests/gpu/programs/program_bench.h"

namespace luxara::tests {
namespace {

using shaders::ProgramBuild;

// The builders and how many grading LUTs each blends.
struct Builder {
  const char* name;
  // Build passes this many LUTs from the front of gradingLuts_, so the value may not exceed 4.
  // EachBuilderReadsItsOwnLuts also uses it, less one, as the index of the last weight.
  int lutCount;
};
constexpr Builder kBuilders[] = {{"LutBaseProgram", 0},
                                 {"LutBlend1Program", 1},
                                 {"LutBlend2Program", 2},
                                 {"LutBlend3Program", 3},
                                 {"LutBlend4Program", 4}};

// k as the tone-map pass reads it back: two bits per alpha of texels 0..15 of the first row.
uint32_t UnpackScaleBits(const Image& lut) {
  // Texel x holds bits 2x and 2x + 1, lowest bits first. For k = 1 (bits 0x3F800000) texels 0..10
  // have alpha 0, texel 11 has 2/3, texels 12..14 have 1 and texel 15 has 0.
  uint32_t bits = 0;
  for (uint32_t x = 0; x < 16; ++x) {
    // Rounded, not truncated: a stored 2/3 times 3 can land just below 2, and cutting it to 1
    // would corrupt k.
    const uint32_t pair = static_cast<uint32_t>(std::nearbyint(lut.At(x, 0, 0)[3] * 3.0f));
    bits |= (pair & 3u) << (2 * x);
  }
  return bits;
}

// Sixteen texels of two bits each carry the 32 bits of k; alpha is free to differ from 1 in these
// texels alone.
bool IsScaleTexel(uint32_t x, uint32_t y, uint32_t z) {
  return x < 16 && y == 0 && z == 0;
}

class LutBuilders : public ::testing::Test {
 protected:
  LutBuilders() : bench_(GpuContext()) {
    // Four different grading looks, so that a builder reading the wrong LUT shows.
    const auto look = [](float r, float g, float b, float tint) {
      // Tint darkens red and raises blue while green stays as it is; the minimum keeps blue within
      // 0..1.
      return Rgba{r * (1.0f - tint), g, std::min(b + tint, 1.0f), 1.0f};
    };
    for (int i = 0; i < 4; ++i) {
      // Tints 0.1, 0.2, 0.3 and 0.4 in LUT order. EachBuilderReadsItsOwnLuts relies on them rising
      // with the index.
      const float tint = 0.1f * static_cast<float>(i + 1);
      gradingLuts_.push_back(bench_.AddGradingLut(
          MakeGradingLut([&](float r, float g, float b) { return look(r, g, b, tint); })));
    }
  }

  // Gives the builder the first lutCount LUTs, an empty span for the base, and reads the result
  // back. Read throws for anything but RGBA32F, so a LUT in another format has to be built through
  // bench_ directly.
  Image Build(ProgramBuild build, const Builder& builder, const MiscConstants& constants) {
    const std::span<const sim::gpu::Texture> luts(gradingLuts_.data(), builder.lutCount);
    return bench_.Read(bench_.BuildLut(build, builder.name, constants, luts));
  }

  ProgramBench bench_;
  // Handles only: AddGradingLut registers each texture with bench_, which destroys it.
  std::vector<sim::gpu::Texture> gradingLuts_;
};

TEST_F(LutBuilders, BaseStoresTheReferenceValueAtTheCentre) {
  const Image lut = Build(ProgramBuild::kLuxara, kBuilders[0], MiscConstants{});
  const Rgba& centre = lut.At(16, 16, 16);  // grid value 0.21140245 per channel
  // The grid value is neutral, yet the expected channels differ by about 0.0008 or more. That is
  // far above the tolerance, so swapped channels fail.
  EXPECT_NEAR(centre[0], 0.33679f, 3e-5f);
  EXPECT_NEAR(centre[1], 0.33758f, 3e-5f);
  EXPECT_NEAR(centre[2], 0.33858f, 3e-5f);
  EXPECT_EQ(centre[3], 1.0f);
}

TEST_F(LutBuilders, BaseStoresTheCurveOfEachGridValueDividedByK) {
  constexpr double kK = 1.25;
  MiscConstants constants;
  constants.lutPeakParam = static_cast<float>(kK);
  constants.lutToe = 2e-4f;
  constants.lutNitsScale = 250.0f;
  const Image lut = Build(ProgramBuild::kLuxara, kBuilders[0], constants);
  // The curve's K for this peak, worked out in double: 200 x 1.25 + 11 = 261, which gives about
  // 0.071. It has to follow lutPeakParam and lutNitsScale above if they change.
  const double curveK = 30.0 / (250.0 * 2.67072e-06 * std::pow(200.0 * kK + 11.0, 2.4));
  // Texels along the diagonal and off it, against the double-precision model.
  const uint32_t texels[][3] = {{0, 0, 0}, {5, 9, 2}, {16, 16, 16}, {31, 20, 7}, {31, 31, 31}};
  for (const auto& t : texels) {
    // Texel index to scene value in even log steps: 0 gives 2^-10.5 (about 0.0007) and 31 gives
    // 2^5.5 (about 45.3).
    const auto grid = [](uint32_t n) { return std::exp2(16.0 * n / 31.0 - 10.5); };
    const Vec3 expected = ReferenceGameHdrCurve(
        ReferenceAcesRrt({grid(t[0]), grid(t[1]), grid(t[2])}), curveK, 2e-4, 250.0);
    const Rgba& stored = lut.At(t[0], t[1], t[2]);
    for (int c = 0; c < 3; ++c) {
      // The LUT stores the curve divided by k, so k is multiplied back in. The tolerance is
      // absolute up to an expected value of 1 and relative above it.
      EXPECT_NEAR(stored[c] * kK, expected[c], 2e-4 * std::max(expected[c], 1.0))
          << "texel (" << t[0] << ", " << t[1] << ", " << t[2] << "), channel " << c;
    }
  }
}

TEST_F(LutBuilders, EveryBuilderPacksKIntoTheFirstRow) {
  for (const Builder& builder : kBuilders) {
    // 0.37 is no short binary fraction, so it fills the low texels that stay 0 for 1 and 4.5; 4.5
    // sets a bit in texel 15.
    for (const float k : {1.0f, 0.37f, 4.5f}) {
      MiscConstants constants;
      constants.lutPeakParam = k;
      // Monochrome and the weights change the colour path; the packed alpha has to come through
      // all of that untouched.
      constants.monochrome = 1.0f;
      constants.lutWeights[0] = 0.5f;
      constants.lutWeights[1] = 0.25f;
      constants.lutWeights[2] = 0.75f;
      constants.lutWeights[3] = 1.0f;
      const Image lut = Build(ProgramBuild::kLuxara, builder, constants);
      const std::string what = std::string(builder.name) + ", k = " + std::to_string(k);
      // Exact equality, since one misread pair changes the bits of k and so its value.
      EXPECT_EQ(std::bit_cast<float>(UnpackScaleBits(lut)), k) << what;
      int wrongAlpha = 0;
      for (uint32_t z = 0; z < 32; ++z) {
        for (uint32_t y = 0; y < 32; ++y) {
          for (uint32_t x = 0; x < 32; ++x) {
            // Counted instead of asserted per texel, so a failure prints one number and not up to
            // 32752 messages.
            wrongAlpha += !IsScaleTexel(x, y, z) && lut.At(x, y, z)[3] != 1.0f;
          }
        }
      }
      EXPECT_EQ(wrongAlpha, 0) << what << ": texels outside the first row keep alpha 1";
    }
  }
}

TEST_F(LutBuilders, KSurvivesAHalfFloatLut) {
  // The game may store GameLut in half floats; 0, 1/3, 2/3 and 1 must still read back right.
  MiscConstants constants;
  constants.lutPeakParam = 1.0f;
  // Calls BuildLut directly because Build would hand the half-float texture to Read, which rejects
  // it.
  const sim::gpu::Texture lut = bench_.BuildLut(ProgramBuild::kLuxara, "LutBaseProgram", constants,
                                                {}, sim::gpu::Format::kR16G16B16A16Float);
  const std::vector<std::byte> bytes = bench_.gpu().Readback(lut);
  uint32_t bits = 0;
  for (uint32_t x = 0; x < 16; ++x) {
    uint16_t half = 0;
    // A texel is four halves, 8 bytes, with alpha at byte 6. The first row starts at byte 0 of the
    // readback.
    std::memcpy(&half, bytes.data() + x * 8 + 6, sizeof(half));  // alpha of texel x
    // Half to float for the values 0 .. 1: sign 0, exponent and mantissa.
    const int exponent = (half >> 10) & 31;
    const float mantissa = static_cast<float>(half & 1023) / 1024.0f;
    // 2/3 is stored with exponent 14 and mantissa 341, which decodes to 0.6665; times 3 that is
    // 1.9995 and rounds to 2. Exponent 0 covers the stored zeros.
    const float alpha = exponent == 0 ? mantissa * std::exp2(-14.0f)
                                      : (1.0f + mantissa) * std::exp2(exponent - 15.0f);
    bits |= (static_cast<uint32_t>(std::nearbyint(alpha * 3.0f)) & 3u) << (2 * x);
  }
  EXPECT_EQ(std::bit_cast<float>(bits), 1.0f);
}

TEST_F(LutBuilders, ZeroWeightsStoreWhatTheBaseStores) {
  // The weights are left at their defaults, which this test takes to be zero.
  MiscConstants constants;
  constants.lutPeakParam = 1.25f;
  const Image base = Build(ProgramBuild::kLuxara, kBuilders[0], constants);
  for (const Builder& builder : kBuilders) {
    if (builder.lutCount == 0) {
      continue;
    }
    const Image blended = Build(ProgramBuild::kLuxara, builder, constants);
    float worst = 0.0f;
    for (size_t i = 0; i < base.texels.size(); ++i) {
      // Alpha is compared too, so the packed k has to agree as well.
      for (int c = 0; c < 4; ++c) {
        const float expected = base.texels[i][c];
        // Relative error, with a floor on the divisor because some packed alphas are exactly 0.
        worst = std::max(
            worst, std::abs(blended.texels[i][c] - expected) / std::max(std::abs(expected), 1e-6f));
      }
    }
    EXPECT_LT(worst, 2e-6f) << builder.name;
  }
}

TEST_F(LutBuilders, EachBuilderReadsItsOwnLuts) {
  // Full weight on the last LUT a builder has must change the result, and differently for
  // each builder (each LUT has its own tint).
  std::vector<float> centreBlue;
  for (const Builder& builder : kBuilders) {
    if (builder.lutCount == 0) {
      continue;
    }
    MiscConstants constants;
    // The other weights keep their defaults, so the change comes from the builder's last LUT.
    constants.lutWeights[builder.lutCount - 1] = 1.0f;
    // Blue is the channel the tint raises, so it ranks the LUTs.
    centreBlue.push_back(Build(ProgramBuild::kLuxara, builder, constants).At(16, 16, 16)[2]);
  }
  // Entry i belongs to the builder with i + 1 LUTs, as the base was skipped. A builder reading its
  // predecessor's LUT would give an equal value and fail the strict comparison.
  for (size_t i = 1; i < centreBlue.size(); ++i) {
    EXPECT_GT(centreBlue[i], centreBlue[i - 1]) << "builder with " << i + 1 << " LUTs";
  }
}

TEST_F(LutBuilders, WeightsAboveOneGiveThePlainWeightedSum) {
  // Two identity LUTs at 0.75 each: no identity share is left, the blend is 1.5 n, and where the
  // lift lets the grade through (bright texels) the stored value is 1.5 times the base's.
  const auto identity = [](float r, float g, float b) { return Rgba{r, g, b, 1.0f}; };
  const std::vector<sim::gpu::Texture> luts = {bench_.AddGradingLut(MakeGradingLut(identity)),
                                               bench_.AddGradingLut(MakeGradingLut(identity))};
  MiscConstants constants;
  const Image base = Build(ProgramBuild::kLuxara, kBuilders[0], constants);
  constants.lutWeights[0] = 0.75f;
  constants.lutWeights[1] = 0.75f;
  const Image blended =
      bench_.Read(bench_.BuildLut(ProgramBuild::kLuxara, "LutBlend2Program", constants, luts));
  // Grid values of about 7.6, 22 and 45, all in the bright range.
  for (const uint32_t n : {26u, 29u, 31u}) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(blended.At(n, n, n)[c], 1.5f * base.At(n, n, n)[c], 2e-3f * base.At(n, n, n)[c])
          << "texel " << n << ", channel " << c;
    }
  }
}

TEST_F(LutBuilders, AGradingLutOfBlackStaysBlack) {
  const sim::gpu::Texture black =
      bench_.AddGradingLut(MakeGradingLut([](float, float, float) { return Rgba{}; }));
  MiscConstants constants;
  constants.lutWeights[0] = 1.0f;
  const std::vector<sim::gpu::Texture> luts = {black};
  const Image lut =
      bench_.Read(bench_.BuildLut(ProgramBuild::kLuxara, "LutBlend1Program", constants, luts));
  int lit = 0;
  for (const Rgba& texel : lut.texels) {
    // Exact zero is required of the colour. Alpha is left out because the packed k makes it
    // non-zero.
    lit += texel[0] != 0.0f || texel[1] != 0.0f || texel[2] != 0.0f;
  }
  EXPECT_EQ(lit, 0);
}

TEST_F(LutBuilders, MonochromeWritesLuminanceToAllChannels) {
  MiscConstants constants;
  constants.monochrome = 1.0f;
  constants.lutWeights[0] = 0.5f;
  const Image lut = Build(ProgramBuild::kLuxara, kBuilders[2], constants);
  int coloured = 0;
  for (const Rgba& texel : lut.texels) {
    // Compared exactly: the three channels have to hold one and the same value.
    coloured += texel[0] != texel[1] || texel[1] != texel[2];
  }
  EXPECT_EQ(coloured, 0);
  // An all-black LUT would pass the check above. This texel has three different grid values, so
  // its input is coloured.
  EXPECT_GT(lut.At(20, 3, 9)[0], 0.0f);
}

TEST_F(LutBuilders, VanillaBuildStoresTheSameColourWithAlphaOne) {
  MiscConstants constants;
  constants.lutPeakParam = 1.25f;
  constants.lutWeights[0] = 0.3f;
  constants.lutWeights[1] = 0.6f;
  for (const Builder& builder : kBuilders) {
    const Image ours = Build(ProgramBuild::kLuxara, builder, constants);
    const Image vanilla = Build(ProgramBuild::kVanilla, builder, constants);
    int colourDiffers = 0;
    int alphaNotOne = 0;
    for (size_t i = 0; i < ours.texels.size(); ++i) {
      for (int c = 0; c < 3; ++c) {
        // Comparing bits tells 0 from -0 and counts identical NaNs as equal, which a float
        // comparison would not.
        colourDiffers += std::bit_cast<uint32_t>(ours.texels[i][c]) !=
                         std::bit_cast<uint32_t>(vanilla.texels[i][c]);
      }
      // Only the vanilla alpha is checked, first row included; ours carries k there.
      alphaNotOne += vanilla.texels[i][3] != 1.0f;
    }
    EXPECT_EQ(colourDiffers, 0) << builder.name;
    EXPECT_EQ(alphaNotOne, 0) << builder.name;
  }
}

}  // namespace
}  // namespace luxara::tests
