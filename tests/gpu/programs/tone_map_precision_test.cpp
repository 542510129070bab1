// The add-on paths of the tone-map pass against their double-precision model, over greys and
// colours from deep shadow to 2000 scene units and a table of settings: each tone mapper, both
// roll-offs, each gamma correction, peaks 400 to 4000, highlight colours on and off, SDR-colour
// shares, non-neutral grades, with a GameLut built from an affine grading LUT.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/gpu/kernels/gpu_test_context.h"
#include "tests/gpu/programs/program_bench.h"
#include "tests/gpu/programs/tone_map_model.h"

namespace luxara::tests {
namespace {

using shaders::ProgramBuild;

const AffineGrading kGrading = {
    {{{0.85, 0.1, 0.0}, {0.05, 0.9, 0.03}, {0.0, 0.1, 0.8}}},
    {0.02, 0.01, 0.05},
};

// Saturated highlights whose Vanilla+ colour lies near the edge of the highlight-colour blend,
// where its weight rises 33 times as fast as the ICtCp chroma distance: the family of a magenta
// highlight (4.64, 0.004, 0.245), scaled and turned.
Vec3 BlendEdgeColour(uint32_t x) {
  const Vec3 magenta = {4.64, 0.004, 0.245};
  const double scale = std::exp2((static_cast<double>(x % 16) - 8.0) / 8.0);
  const Vec3 c = {magenta[0] * scale, magenta[1] * scale, magenta[2] * scale};
  return x < 16 ? c : Vec3{c[2], c[1], c[0]};
}

// Brightness rising in log steps from 2^-9 to 2^11 along x; row 0 grey, the other rows turning
// hue with saturations up to nearly pure primaries; the last row the blend's edge.
Vec3 TestColour(uint32_t x, uint32_t y) {
  if (y == ProgramBench::kHeight - 1) {
    return BlendEdgeColour(x);
  }
  const double level = std::exp2(-9.0 + 20.0 * x / (ProgramBench::kWidth - 1.0));
  if (y == 0) {
    return {level, level, level};
  }
  const double hue = 6.283185307179586 * y / ProgramBench::kHeight;
  const double saturation = std::array<double, 4>{0.3, 0.6, 0.9, 0.99}[y % 4];
  const auto channel = [&](double offset) {
    return level * (1.0 + saturation * std::cos(hue + offset)) / (1.0 + saturation);
  };
  return {channel(0.0), channel(-2.0943951), channel(2.0943951)};
}

struct Variant {
  std::string name;
  float toneMapper;
  float peak;
  float rollOff = starbolt::kRollOffReinhard;
  float gammaCorrection = 1.0f;
  float highlightColors = 0.0f;
  float share = 0.0f;
  GradeSettings grade = kNeutralGrade;
};

starbolt::ShaderInjectData InjectionOf(const Variant& v) {
  starbolt::ShaderInjectData d = InjectionWith(v.toneMapper, v.peak, v.grade);
  d.rollOff = v.rollOff;
  d.gammaCorrection = v.gammaCorrection;
  d.highlightColors = v.highlightColors;
  d.vanillaPlusColorShare = v.share;
  return d;
}

const GradeSettings kWarmGrade = {1.2f, 1.3f, 0.8f, 1.1f, 1.2f, 1, 0};
const GradeSettings kSoftGrade = {0.9f, 0.7f, 1.2f, 0.9f, 0.8f, 1, 0};
const GradeSettings kDrtGrade = {1.1f, 0.8f, 1.3f, 1.2f, 1.1f, 0.7f, 0.5f};
const GradeSettings kBlownGrade = {1.1f, 1.2f, 1, 1, 1, 1.3f, 0.5f};

const std::vector<Variant> kVariants = {
    {"Vanilla+ 1000", starbolt::kToneMapVanillaPlus, 1000.0f},
    {"Vanilla+ 400", starbolt::kToneMapVanillaPlus, 400.0f},
    {"Vanilla+ 4000", starbolt::kToneMapVanillaPlus, 4000.0f},
    {"Vanilla+ warm grade", starbolt::kToneMapVanillaPlus, 1000.0f, starbolt::kRollOffReinhard, 1,
     0, 0, kWarmGrade},
    {"Vanilla+ soft grade 4000", starbolt::kToneMapVanillaPlus, 4000.0f, starbolt::kRollOffReinhard,
     1, 0, 0, kSoftGrade},
    {"DRT Reinhard 2.2", starbolt::kToneMapLuxaraDrt, 1000.0f},
    {"DRT Velvane no gamma", starbolt::kToneMapLuxaraDrt, 1000.0f, starbolt::kRollOffVelvane, 0},
    {"DRT Reinhard 2.4 at 400", starbolt::kToneMapLuxaraDrt, 400.0f, starbolt::kRollOffReinhard, 2},
    {"DRT Velvane 2.2 at 4000", starbolt::kToneMapLuxaraDrt, 4000.0f, starbolt::kRollOffVelvane, 1},
    {"DRT SDR highlight colours", starbolt::kToneMapLuxaraDrt, 1000.0f, starbolt::kRollOffReinhard,
     1, 1},
    {"DRT share 0.5 graded", starbolt::kToneMapLuxaraDrt, 1000.0f, starbolt::kRollOffReinhard, 1, 0,
     0.5f, kWarmGrade},
    {"DRT share 1", starbolt::kToneMapLuxaraDrt, 1000.0f, starbolt::kRollOffVelvane, 2, 0, 1.0f},
    {"DRT blowout", starbolt::kToneMapLuxaraDrt, 1000.0f, starbolt::kRollOffReinhard, 1, 0, 0,
     kBlownGrade},
    {"DRT graded share 0.5 at 4000", starbolt::kToneMapLuxaraDrt, 4000.0f,
     starbolt::kRollOffVelvane, 0, 0, 0.5f, kDrtGrade},
    // The share's Vanilla+ colour evaluated on its own although the grade is neutral, because
    // the SDR highlight colours leave none to reuse.
    {"DRT SDR highlight colours share 0.5 at 4000", starbolt::kToneMapLuxaraDrt, 4000.0f,
     starbolt::kRollOffVelvane, 2, 1, 0.5f},
    {"DRT SDR highlight colours graded share 1 at 400", starbolt::kToneMapLuxaraDrt, 400.0f,
     starbolt::kRollOffReinhard, 1, 1, 1.0f, kSoftGrade},
    {"Vanilla+ graded at 400", starbolt::kToneMapVanillaPlus, 400.0f, starbolt::kRollOffReinhard, 1,
     0, 0, kDrtGrade},
    {"DRT Reinhard BT.1886 at 4000", starbolt::kToneMapLuxaraDrt, 4000.0f,
     starbolt::kRollOffReinhard, 2},
    {"DRT Velvane BT.1886 at 2000", starbolt::kToneMapLuxaraDrt, 2000.0f, starbolt::kRollOffVelvane,
     2},
};

TEST(ToneMapPrecision, AddOnPathsFollowTheirDoublePrecisionModel) {
  ProgramBench bench(GpuContext());
  ToneMapModelSetup setup;
  const sim::gpu::Texture grading =
      bench.AddGradingLut(MakeGradingLut([](float r, float g, float b) {
        const Vec3 out = Apply(kGrading.matrix, {r, g, b});
        return Rgba{static_cast<float>(out[0] + kGrading.offset[0]),
                    static_cast<float>(out[1] + kGrading.offset[1]),
                    static_cast<float>(out[2] + kGrading.offset[2]), 1.0f};
      }));
  MiscConstants lutConstants;
  lutConstants.lutPeakParam = static_cast<float>(setup.lutScale);
  lutConstants.lutWeights[0] = static_cast<float>(setup.gradingWeight);
  const std::vector<sim::gpu::Texture> gradingLuts = {grading};
  const sim::gpu::Texture gameLut =
      bench.BuildLut(ProgramBuild::kLuxara, "LutBlend1Program", lutConstants, gradingLuts);

  std::vector<float> scene;
  for (uint32_t y = 0; y < ProgramBench::kHeight; ++y) {
    for (uint32_t x = 0; x < ProgramBench::kWidth; ++x) {
      const Vec3 c = TestColour(x, y);
      scene.insert(scene.end(), {static_cast<float>(c[0]), static_cast<float>(c[1]),
                                 static_cast<float>(c[2]), 1.0f});
    }
  }
  bench.Fill(bench.scene(), scene);
  // No lens or film effect: the pass tone maps the scene texture as it is (the exposure factors
  // multiply to 1).
  ToneMapConstants frame = GameFrameConstants();
  frame.filterOn = frame.caOn = frame.bloomOn = frame.flareOn = frame.grainOn = 0.0f;
  frame.sCurveStrength = 0.0f;
  frame.vignetteRadius = 2.0f;
  frame.finalLutStrength = 0.0f;
  setup.outputGamma = frame.outputGamma;
  setup.outputNits = frame.outputNits;
  setup.grading = kGrading;

  double worstOfAll = 0.0;
  std::string worstCase;
  for (const Variant& v : kVariants) {
    setup.injection = InjectionOf(v);
    const ToneMapModel model(setup);
    const Image out =
        bench.RunToneMap(ProgramBuild::kLuxara, gameLut, frame, setup.injection).withoutUi;
    // Errors relative to the value, or to 1e-3 of diffuse white below that.
    const double floor = 1e-3 * setup.injection.gameWhiteNits;
    double worst = 0.0;
    std::string where;
    for (uint32_t y = 0; y < ProgramBench::kHeight; ++y) {
      for (uint32_t x = 0; x < ProgramBench::kWidth; ++x) {
        const Vec3 cs = {scene[4 * (y * ProgramBench::kWidth + x)],
                         scene[4 * (y * ProgramBench::kWidth + x) + 1],
                         scene[4 * (y * ProgramBench::kWidth + x) + 2]};
        const Vec3 expected = model.OutputNits(model.Output(cs));
        for (int c = 0; c < 3; ++c) {
          const double error =
              std::abs(PqToNits(out.At(x, y)[c]) - expected[c]) / std::max(expected[c], floor);
          if (error > worst) {
            worst = error;
            where = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "), channel " +
                    std::to_string(c) + ", expected " + std::to_string(expected[c]) + " nits";
          }
        }
      }
    }
    EXPECT_LE(worst, 2e-4) << v.name << ": worst at " << where;
    if (worst > worstOfAll) {
      worstOfAll = worst;
      worstCase = v.name + ", " + where;
    }
  }
  // The margin left, for the record of a run (--gtest_output=xml).
  RecordProperty("worst_relative_error", std::to_string(worstOfAll));
  RecordProperty("worst_case", worstCase);
}

}  // namespace
}  // namespace luxara::tests
