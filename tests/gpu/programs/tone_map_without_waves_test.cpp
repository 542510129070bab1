// The tone-map program without wave operations, the source of its DXIL build from Mesa's
// compiler, must draw the shipped program's picture bit for bit: it differs only in how the
// threads share the per-dispatch context.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/gpu/kernels/gpu_test_context.h"
#include "tests/gpu/programs/program_bench.h"
#include "tools/kernels/test_kernels.h"

namespace luxara::tests {
namespace {

using shaders::ProgramBuild;

struct SettingsCase {
  std::string name;
  starbolt::ShaderInjectData injection;
  float lutPeakParam;  // k of the LUT the pass reads; 0: a LUT without k
};

starbolt::ShaderInjectData AtPeak(starbolt::ShaderInjectData data, float peak, float gameNits) {
  data.peakWhiteNits = peak;
  data.gameWhiteNits = gameNits;
  const starbolt::GamePeakSolution solved = starbolt::SolveGamePeak(gameNits, peak);
  data.gamePeakInput = solved.game_peak_input;
  data.highlightExtension = solved.highlight_extension;
  return data;
}

std::vector<SettingsCase> SettingsCases() {
  const starbolt::ShaderInjectData drt = DefaultInjection();
  starbolt::ShaderInjectData vanillaPlus = drt;
  vanillaPlus.toneMapType = starbolt::kToneMapVanillaPlus;
  starbolt::ShaderInjectData vanilla = drt;
  vanilla.toneMapType = starbolt::kToneMapVanilla;
  starbolt::ShaderInjectData graded = AtPeak(drt, 600.0f, 250.0f);
  graded.colorGradeExposure = 1.4f;
  graded.colorGradeHighlights = 1.3f;
  graded.colorGradeShadows = 0.8f;
  graded.colorGradeContrast = 1.2f;
  graded.colorGradeSaturation = 0.7f;
  graded.colorGradeHighlightSaturation = 1.5f;
  graded.colorGradeBlowout = 0.4f;
  graded.vanillaPlusColorShare = 0.5f;
  graded.highlightColors = 1.0f;
  graded.rollOff = starbolt::kRollOffVelvane;
  graded.gammaCorrection = 2.0f;
  starbolt::ShaderInjectData sdrGame = drt;
  sdrGame.gameHdrOn = 0.0f;
  return {
      {"LuxaraDRT, defaults", drt, 1.25f},
      {"LuxaraDRT at 4000 nits, no gamma correction",
       [&] {
         starbolt::ShaderInjectData data = AtPeak(drt, 4000.0f, 100.0f);
         data.gammaCorrection = 0.0f;
         return data;
       }(),
       0.8f},
      {"LuxaraDRT graded, Velvane roll-off, SDR highlight colours", graded, 2.5f},
      {"Vanilla+ at 1000 nits", vanillaPlus, 1.25f},
      {"Vanilla+ at 400 nits", AtPeak(vanillaPlus, 400.0f, 203.0f), 1.25f},
      {"Vanilla (the game's tone map)", vanilla, 1.25f},
      {"LUT without k", drt, 0.0f},
      {"game in SDR", sdrGame, 1.25f},
  };
}

// Whether a module declares the GroupNonUniform capability (61), which every wave operation
// needs: an OpCapability instruction (opcode 17, two words) after the five-word header.
bool UsesWaveOperations(const sim::gpu::Spirv& words) {
  for (size_t i = 5; i < words.size();) {
    const uint32_t count = words[i] >> 16;
    if ((words[i] & 0xffffu) == 17 && count == 2 && words[i + 1] == 61) {
      return true;
    }
    i += std::max<uint32_t>(count, 1);
  }
  return false;
}

TEST(ToneMapWithoutWaves, IsTheShippedProgramWithoutItsWaveOperations) {
  const shaders::EmbeddedProgram* shipped = shaders::FindProgram(
      shaders::EmbeddedPrograms(), "ToneMapProgram", shaders::BytecodeFormat::kSpirv);
  ASSERT_NE(shipped, nullptr);
  EXPECT_TRUE(UsesWaveOperations(sim::gpu::SpirvFromBytes(shipped->bytes, shipped->size)));
  EXPECT_FALSE(UsesWaveOperations(sim::gpu::TestKernel("tone_map_without_waves")));
}

TEST(ToneMapWithoutWaves, DrawsTheShippedProgramsPictureBitForBit) {
  ProgramBench bench(GpuContext());
  const sim::gpu::Program withoutWaves =
      bench.gpu().CreateProgram(sim::gpu::TestKernel("tone_map_without_waves"));
  const ToneMapConstants frame = GameFrameConstants();
  for (const SettingsCase& c : SettingsCases()) {
    MiscConstants lutConstants;
    lutConstants.lutPeakParam = std::max(c.lutPeakParam, 1.0f);
    // The game's own builder packs no k into the alpha.
    const ProgramBuild lutBuild =
        c.lutPeakParam == 0.0f ? ProgramBuild::kVanilla : ProgramBuild::kLuxara;
    const sim::gpu::Texture lut = bench.BuildLut(lutBuild, "LutBaseProgram", lutConstants);
    const ToneMapOutput shipped = bench.RunToneMap(ProgramBuild::kLuxara, lut, frame, c.injection);
    const ToneMapOutput variant = bench.RunToneMap(withoutWaves, lut, frame, c.injection);
    EXPECT_EQ(BitDifferences(variant.withUi, shipped.withUi, 4), 0) << c.name;
    EXPECT_EQ(BitDifferences(variant.withoutUi, shipped.withoutUi, 4), 0) << c.name;
  }
  bench.gpu().Destroy(withoutWaves);
}

}  // namespace
}  // namespace luxara::tests
