// Parts of the tone-map paths evaluated by the tone-map test kernel with a given settings block:
// the highlight extension and the peak clamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/gpu/kernels/gpu_test_context.h"
#include "tests/gpu/kernels/tone_map_functions.h"
#include "tests/gpu/programs/program_bench.h"
#include "tests/support/gpu/kernel_runner.h"
#include "tools/kernels/test_kernels.h"

namespace luxara::tests {
namespace {

using Float4 = std::array<float, 4>;

// One kernel call: the function's number, a colour or luminance in x and its parameters in p.
struct PartCase {
  int function = 0;
  std::array<float, 3> x{};
  std::array<float, 3> p{};
};

// Runs all cases in one dispatch and returns four floats for each, in the order of the cases.
std::vector<Float4> Evaluate(const std::vector<PartCase>& cases,
                             const starbolt::ShaderInjectData& injection) {
  std::vector<float> inputs;
  for (const PartCase& c : cases) {
    // Eight floats per case, the last one padding. The kernel reads them by position, so the order
    // and the count must not change.
    inputs.insert(inputs.end(), {static_cast<float>(c.function), c.x[0], c.x[1], c.x[2], c.p[0],
                                 c.p[1], c.p[2], 0.0f});
  }
  sim::gpu::KernelRun run;
  run.inputs = inputs;
  run.result_count = cases.size() * 4;
  // A byte view of the caller's settings block, not a copy, so the block has to stay alive until
  // the kernel has run.
  run.push_constants = std::as_bytes(std::span<const starbolt::ShaderInjectData>(&injection, 1));
  const std::vector<float> flat =
      sim::gpu::RunKernelToBuffer(GpuContext(), sim::gpu::TestKernel("tone_map_parts"), run);
  std::vector<Float4> results(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    std::copy_n(flat.begin() + 4 * i, 4, results[i].begin());
  }
  return results;
}

// Luminances above scene white up to the top of the LUT range.
const std::vector<float> kHighlights = {1.0001f, 1.5f, 2.0f, 3.0f, 4.0f, 8.0f, 20.0f, 45.254833f};

// With equal peaks and an extension of 1, target and base come from the same curve. The ratio must
// then be exactly 1, not merely close, or the extension would alter an image it should leave
// alone.
TEST(HighlightExtension, IsExactlyOneWhenTheUserPeakCurveIsTheGameCurve) {
  for (const float peak : {203.0f, 1000.0f, 4000.0f}) {
    starbolt::ShaderInjectData data = DefaultInjection();
    data.gamePeakInput = peak;
    data.peakWhiteNits = peak;
    data.highlightExtension = 1.0f;
    std::vector<PartCase> cases;
    for (float y : kHighlights) {
      cases.push_back({LUXARA_FN_HIGHLIGHT_EXTENSION, {y, y, y}, {1.25f}});
    }
    const std::vector<Float4> r = Evaluate(cases, data);
    for (size_t i = 0; i < kHighlights.size(); ++i) {
      EXPECT_EQ(r[i][0], 1.0f) << "peak " << peak << ", Y = " << kHighlights[i];
    }
  }
}

TEST(HighlightExtension, RunsFromGameBrightnessAtWhiteToThePeakAtTheTopOfTheLut) {
  // The add-on's own solve for game brightness 203 and peak 1000, as it pushes them.
  const starbolt::ShaderInjectData data = DefaultInjection();
  const std::vector<Float4> r =
      Evaluate({{LUXARA_FN_GAME_WHITE_NITS, {}, {1.25f}},
                {LUXARA_FN_HIGHLIGHT_EXTENSION, {1.0001f, 0, 0}, {1.25f}},
                {LUXARA_FN_HIGHLIGHT_EXTENSION, {45.254833f, 0, 0}, {1.25f}},
                {LUXARA_FN_HIGHLIGHT_EXTENSION, {10.0f, 0, 0}, {1.25f}}},
               data);
  EXPECT_NEAR(r[0][0], 203.0f, 0.5f) << "scene white on the game brightness's curve";
  EXPECT_NEAR(r[1][2], 203.0f, 0.5f) << "target just above scene white";
  EXPECT_NEAR(r[1][0], 1.0f, 1e-3f) << "no extension yet at Y = 1";
  EXPECT_NEAR(r[2][2], 1000.0f, 10.0f) << "target at the top of the LUT range";
  // Between Y = 1 and Y = 4 the factor is only partly applied, so base times factor meets the
  // target only from there on. The tolerance is relative to the target.
  EXPECT_NEAR(r[2][0] * r[2][1], r[2][2], r[2][2] * 1e-5f) << "fully applied from Y = 4";
  EXPECT_GT(r[3][2], r[3][1]) << "the extension brightens highlights";
}

TEST(PeakClamp, ScalesTheWholeColourAndKeepsItsHue) {
  struct ClampCase {
    std::string name;
    std::array<float, 3> colour;
    float peak;
  };
  // The third case is the simplest to follow: white at 800 with a peak of 400 is halved. The red
  // one has a largest BT.2020 channel of about 1917, so its factor is about 0.52. The last case
  // must come back unchanged.
  const std::vector<ClampCase> table = {
      {"saturated red above the peak", {3000.0f, 100.0f, 50.0f}, 1000.0f},
      {"bright blue above the peak", {40.0f, 80.0f, 1800.0f}, 600.0f},
      {"white at twice the peak", {800.0f, 800.0f, 800.0f}, 400.0f},
      {"below the peak", {300.0f, 200.0f, 100.0f}, 1000.0f},
  };
  std::vector<PartCase> cases;
  for (const ClampCase& c : table) {
    cases.push_back({LUXARA_FN_PEAK_CLAMP, c.colour, {c.peak}});
  }
  const std::vector<Float4> r = Evaluate(cases, DefaultInjection());
  // BT.2020's largest channel of the result, with the programs' full-precision matrix.
  const double m[3][3] = {{0.6274039, 0.32928303, 0.043313056},
                          {0.06909731, 0.9195403, 0.01136232},
                          {0.01639144, 0.08801331, 0.8955953}};
  for (size_t i = 0; i < table.size(); ++i) {
    const ClampCase& c = table[i];
    double top = 0.0;
    double inputTop = 0.0;
    for (int row = 0; row < 3; ++row) {
      double v = 0.0;
      double in = 0.0;
      for (int col = 0; col < 3; ++col) {
        v += m[row][col] * r[i][col];
        in += m[row][col] * c.colour[col];
      }
      top = std::max(top, v);
      inputTop = std::max(inputTop, in);
    }
    // Covers both outcomes: a colour above the peak ends exactly at it, and one below keeps its
    // own largest channel. The limit is checked in BT.2020, although the colours go in and come
    // out in BT.709.
    EXPECT_NEAR(top, std::min<double>(inputTop, c.peak), c.peak * 1e-5) << c.name;
    // Red gives the reference factor and the other channels must match it. This divides by the
    // input channels, so table colours need all three to be nonzero.
    const double scale = r[i][0] / c.colour[0];
    for (int ch = 1; ch < 3; ++ch) {
      EXPECT_NEAR(r[i][ch] / c.colour[ch], scale, 1e-5) << c.name << ": one factor for all";
    }
  }
}

}  // namespace
}  // namespace luxara::tests
