// The shared colour functions of the GPU programs, evaluated on the GPU by the colour test kernel
// and checked against known values and against the defining formulas computed in double.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/gpu/kernels/aces_reference.h"
#include "tests/gpu/kernels/colour_functions.h"
#include "tests/gpu/kernels/gpu_test_context.h"
#include "tests/support/gpu/kernel_runner.h"
#include "tools/kernels/test_kernels.h"

namespace luxara::tests {
namespace {

using Float3 = std::array<float, 3>;
using Float4 = std::array<float, 4>;

// One call of a GPU function: the function's id, its main argument x and its parameters p. Members
// left out of an initialiser are zero, so a case names only what its function needs.
struct KernelCase {
  int function = 0;
  Float3 x{};
  Float3 p{};
};

// Evaluates every case in one dispatch; result i holds the four outputs of case i.
std::vector<Float4> Evaluate(const std::vector<KernelCase>& cases) {
  std::vector<float> inputs;
  for (const KernelCase& c : cases) {
    // Each case becomes eight floats, so case i starts at 8 * i. The id travels as a float like
    // the rest, and the last zero pads the record. This order has to match what the colour kernel
    // reads.
    inputs.insert(inputs.end(), {static_cast<float>(c.function), c.x[0], c.x[1], c.x[2], c.p[0],
                                 c.p[1], c.p[2], 0.0f});
  }
  sim::gpu::KernelRun run;
  run.inputs = inputs;
  // Counted in floats, not in cases: four outputs for each case, including those that a function
  // leaves without meaning.
  run.result_count = cases.size() * 4;
  const std::vector<float> flat =
      sim::gpu::RunKernelToBuffer(GpuContext(), sim::gpu::TestKernel("colour"), run);
  std::vector<Float4> results(cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    for (size_t j = 0; j < 4; ++j) {
      // The checked access throws if the buffer comes back shorter than four floats per case,
      // instead of reading past its end.
      results[i][j] = flat.at(4 * i + j);
    }
  }
  return results;
}

// Costs a whole dispatch for a single case, so tests with many cases collect them and call
// Evaluate once.
Float4 EvaluateOne(const KernelCase& c) {
  return Evaluate({c}).front();
}

// Also carries scalars that are not colours, such as a texel index, a step parameter or a LUT
// scale, so the value is there whichever component the kernel reads.
Float3 Grey(float v) {
  return {v, v, v};
}

// A case with an expected value for its first `components` outputs, within an absolute
// tolerance.
struct ExpectedCase {
  std::string name;
  KernelCase input;
  Float4 expected{};
  // Outputs from this index on are not compared, so a function with one result sets 1 and leaves
  // the rest of `expected` at zero.
  int components = 3;
  float tolerance = 1e-4f;
};

void ExpectCases(const std::vector<ExpectedCase>& table) {
  std::vector<KernelCase> inputs;
  for (const ExpectedCase& c : table) {
    inputs.push_back(c.input);
  }
  // Evaluate keeps the order of its input, so result i belongs to row i of the table and a failure
  // can be reported under that row's name.
  const std::vector<Float4> results = Evaluate(inputs);
  for (size_t i = 0; i < table.size(); ++i) {
    for (int j = 0; j < table[i].components; ++j) {
      EXPECT_NEAR(results[i][j], table[i].expected[j], table[i].tolerance)
          << table[i].name << ", component " << j;
    }
  }
}

constexpr float kK1 = 0.098877f;  // the curve's K for peak parameter k = 1, b = 300

// The RRT of a grey is not itself grey: 1.0 gives about 52.5, 54.2 and 59.3, so each channel has
// its own expected value. The tolerances grow with the values, from 2e-6 for K to 2e-3 for results
// near 50.
TEST(AcesAndGameCurve, MatchTheReferenceValues) {
  ExpectCases({
      {"AcesRrt of grey 1.0",
       {LUXARA_FN_ACES_RRT, Grey(1.0f)},
       {52.526f, 54.198f, 59.275f},
       3,
       2e-3f},
      {"AcesRrt of grey 0.18",
       {LUXARA_FN_ACES_RRT, Grey(0.18f)},
       {4.6397f, 4.8200f, 5.3756f},
       3,
       3e-4f},
      {"K for k = 1", {LUXARA_FN_CURVE_K_FROM_PARAM, {}, {1.0f, 300.0f, 0.0f}}, {kK1}, 1, 2e-6f},
      {"W and K for a 1000-nit peak",
       {LUXARA_FN_CURVE_FROM_PEAK, {}, {1000.0f, 0.0f, 0.0f}},
       {13.764f, 0.022295f},
       2,
       1e-3f},
      {"game curve of the grey 0.18 RRT, k = 1",
       {LUXARA_FN_CURVE_OF_RRT, Grey(0.18f), {kK1, 1e-4f, 300.0f}},
       {0.30725f, 0.30853f, 0.31034f},
       3,
       3e-5f},
      {"SDR output of the grey 0.18 RRT",
       {LUXARA_FN_SDR_ODT_OF_RRT, Grey(0.18f)},
       {0.35284f, 0.35631f, 0.36167f},
       3,
       3e-5f},
      {"SDR luminance at the tangent point",
       {LUXARA_FN_SDR_GREY_LUMINANCE, Grey(0.232233f)},
       {0.150807f},
       1,
       2e-6f},
  });
}

// Saturated and near-neutral colours: they exercise the glow, the hue and the red modifier.
const std::vector<Float3> kTestColours = {
    {0.9f, 0.05f, 0.02f},  {0.6f, 0.3f, 0.25f}, {0.02f, 0.5f, 0.1f},  {0.05f, 0.08f, 0.7f},
    {0.04f, 0.01f, 0.01f}, {3.0f, 1.2f, 0.4f},  {0.3f, 0.25f, 0.35f}, {12.0f, 0.5f, 8.0f},
};

TEST(AcesAndGameCurve, ColoursFollowTheDefinitions) {
  constexpr float kCurveK = 0.05f;
  std::vector<KernelCase> cases;
  for (const Float3& c : kTestColours) {
    // Three cases per colour, in a fixed order: the results of colour i are at 3 * i (RRT), 3 * i
    // + 1 (SDR) and 3 * i + 2 (curve). The checks below rely on this stride.
    cases.push_back({LUXARA_FN_ACES_RRT, c});
    cases.push_back({LUXARA_FN_SDR_ODT_OF_RRT, c});
    cases.push_back({LUXARA_FN_CURVE_OF_RRT, c, {kCurveK, 2e-4f, 250.0f}});
  }
  const std::vector<Float4> r = Evaluate(cases);
  for (size_t i = 0; i < kTestColours.size(); ++i) {
    const Vec3 rrt = ReferenceAcesRrt({kTestColours[i][0], kTestColours[i][1], kTestColours[i][2]});
    // Both output references start from the reference RRT, not from the GPU's, so an RRT error on
    // the GPU shows up in all three checks rather than cancelling out.
    const Vec3 sdr = ReferenceAcesSdrOdt(rrt);
    const Vec3 curve = ReferenceGameHdrCurve(rrt, kCurveK, 2e-4, 250.0);
    for (int j = 0; j < 3; ++j) {
      // The tolerance is absolute up to 1 and relative above it: a channel of 50 may be off by
      // 0.01, a channel of 0.1 by 2e-4. A purely relative bound would be too strict for channels
      // near zero.
      EXPECT_NEAR(r[3 * i][j], rrt[j], 2e-4 * std::max(rrt[j], 1.0))
          << "RRT of colour " << i << ", channel " << j;
      EXPECT_NEAR(r[3 * i + 1][j], sdr[j], 2e-4) << "SDR of colour " << i << ", channel " << j;
      EXPECT_NEAR(r[3 * i + 2][j], curve[j], 2e-4 * std::max(curve[j], 1.0))
          << "curve of colour " << i << ", channel " << j;
    }
  }
}

TEST(AcesAndGameCurve, SdrLuminanceRisesWithTheTangentSlope) {
  constexpr float kGrey = 0.232233f;
  constexpr float kStep = 1e-3f;
  const std::vector<Float4> r = Evaluate({{LUXARA_FN_SDR_GREY_LUMINANCE, Grey(kGrey - kStep)},
                                          {LUXARA_FN_SDR_GREY_LUMINANCE, Grey(kGrey + kStep)}});
  // Central difference around the tangent point: the two luminances lie 0.002 apart in grey, so a
  // slope of 0.90038 means they differ by about 0.0018. The step must stay large enough for that
  // difference to stand clear of float rounding.
  EXPECT_NEAR((r[1][0] - r[0][0]) / (2.0f * kStep), 0.90038f, 2e-4f);
}

TEST(AcesAndGameCurve, RrtOfAGreyIsTheRrtOfThatGreyWhereThePathsCompare) {
  // From 0.15 (where the glow stops acting on a grey) to the LUT's top, past both ends of the
  // RRT's spline pieces.
  const std::vector<float> greys = {0.15f, 0.232233f, 0.5f, 1.0f, 4.0f, 20.0f, 45.254833f};
  std::vector<KernelCase> cases;
  for (const float y : greys) {
    // Each grey goes through both paths side by side, so 2 * i is the grey-only path and 2 * i + 1
    // the full RRT that serves as its reference.
    cases.push_back({LUXARA_FN_RRT_OF_GREY, Grey(y)});
    cases.push_back({LUXARA_FN_ACES_RRT, Grey(y)});
  }
  const std::vector<Float4> r = Evaluate(cases);
  for (size_t i = 0; i < greys.size(); ++i) {
    for (int j = 0; j < 3; ++j) {
      // A relative bound of 2e-6 is only some 17 float epsilons, so the two paths must agree
      // almost to rounding at every brightness.
      EXPECT_NEAR(r[2 * i][j], r[2 * i + 1][j], 2e-6f * r[2 * i + 1][j])
          << "grey " << greys[i] << ", channel " << j;
    }
  }
}

TEST(AcesAndGameCurve, SplinesSaturate) {
  // The RRT's tone scale tops out at 10^4 per channel however bright the input; the SDR output
  // keeps rising slowly past its last knot, so a brighter input never encodes darker.
  const std::vector<Float4> r = Evaluate({{LUXARA_FN_ACES_RRT, Grey(1e4f)},
                                          {LUXARA_FN_ACES_RRT, Grey(1e6f)},
                                          {LUXARA_FN_ACES_SDR_ODT, Grey(2000.0f)},
                                          {LUXARA_FN_ACES_SDR_ODT, Grey(20000.0f)}});
  for (int j = 0; j < 3; ++j) {
    // The extra 0.5 leaves room for float rounding at 10^4; it is a relative margin of 5e-5.
    EXPECT_LE(r[0][j], 10000.5f);
    EXPECT_LE(r[1][j], 10000.5f);
    EXPECT_GE(r[3][j], r[2][j]);
  }
}

TEST(TransferFunctions, MonCurveEncodeIsContinuousAtItsBreak) {
  constexpr float kBreak = 0.0030399328f;
  // The largest float below the break, so the two inputs are neighbours that fall on different
  // branches. A wrong slope or offset in either branch would show as a jump between them.
  const float below = std::nextafter(kBreak, 0.0f);
  const Float4 r = EvaluateOne({LUXARA_FN_MON_CURVE_ENCODE, {below, kBreak, 0.0f}});
  EXPECT_NEAR(r[0], 0.039286f, 2e-6f) << "linear branch just below the break";
  EXPECT_NEAR(r[1], 0.039286f, 2e-6f) << "power branch at the break";
  EXPECT_EQ(r[2], 0.0f);
}

// SMPTE ST 2084 inverse EOTF in double.
double ReferencePq(double nits) {
  const double m1 = 2610.0 / 16384.0;
  const double m2 = 2523.0 / 4096.0 * 128.0;
  const double c1 = 3424.0 / 4096.0;
  const double c2 = 2413.0 / 4096.0 * 32.0;
  const double c3 = 2392.0 / 4096.0 * 32.0;
  // The input must not be negative, since a fractional power of a negative number is NaN. At 10000
  // nits ym is 1 and the fraction is 19.6875 / 19.6875, so the code is exactly 1. At 0 nits it is
  // c1 to the power m2, about 7.3e-7, so black is not quite zero.
  const double ym = std::pow(nits / 10000.0, m1);
  return std::pow((c1 + c2 * ym) / (1.0 + c3 * ym), m2);
}

TEST(TransferFunctions, PqMatchesSt2084) {
  const std::array<float, 4> nits = {100.0f, 203.0f, 1000.0f, 10000.0f};
  std::vector<KernelCase> cases;
  for (float n : nits) {
    // The GPU functions take light with 1.0 = 10000 nits, while ReferencePq takes nits: 203 nits
    // goes in as 0.0203.
    cases.push_back({LUXARA_FN_PQ_ENCODE, Grey(n / 10000.0f)});
  }
  const std::vector<Float4> encoded = Evaluate(cases);
  std::vector<KernelCase> decodes;
  for (size_t i = 0; i < nits.size(); ++i) {
    EXPECT_NEAR(encoded[i][0], ReferencePq(nits[i]), 2e-5) << nits[i] << " nits";
    // The decode is fed the GPU's own code values, not the reference ones, so the second dispatch
    // has to wait for the first and its check covers the error of both directions together.
    decodes.push_back({LUXARA_FN_PQ_DECODE, Grey(encoded[i][0])});
  }
  const std::vector<Float4> decoded = Evaluate(decodes);
  for (size_t i = 0; i < nits.size(); ++i) {
    EXPECT_NEAR(decoded[i][0] * 10000.0f, nits[i], nits[i] * 2e-4f) << nits[i] << " nits back";
  }
}

TEST(TransferFunctions, PqEncodeStaysInRangeForAnyFiniteInput) {
  const float big = std::numeric_limits<float>::max();
  const Float4 r = EvaluateOne({LUXARA_FN_PQ_ENCODE, {-big, big, -1.0f}});
  // Black encodes to about 7.3e-7, so the tolerance has to be far smaller than that to tell the
  // right code from a plain zero.
  EXPECT_NEAR(r[0], ReferencePq(0.0), 1e-10) << "negative light is black";
  EXPECT_NEAR(r[1], 1.0f, 1e-6f) << "above 10000 nits saturates";
  // Exact equality holds because every negative input must be clamped to the same value before the
  // curve, whatever its size.
  EXPECT_EQ(r[2], r[0]);
}

TEST(TransferFunctions, IctcpPqKeepsFloatPrecision) {
  // The highlight colours weigh ICtCp chroma distances 33 times over, so the PQ under ICtCp must
  // hold its value to float precision, from deep shadow to far above the signal range.
  std::vector<KernelCase> cases;
  std::vector<double> light;
  for (int i = 0; i < 60; ++i) {
    // Half-stop steps from 2^-24 to 2^5.5, which is about 6e-8 to 45 with 1.0 = 10000 nits. The
    // other two channels sit 1.37 and 1.81 times higher, so they sample the curve between the
    // steps and reach about 82.
    const float a = std::exp2(-24.0f + 0.5f * static_cast<float>(i));
    const float b = a * 1.37f;
    const float c = a * 1.81f;
    cases.push_back({LUXARA_FN_PQ_ENCODE_UNBOUNDED, {a, b, c}});
    // Keeps the exact float values that the GPU receives, widened to double, so rounding of the
    // inputs is not counted as an error of the encoding.
    light.insert(light.end(), {a, b, c});
  }
  const std::vector<Float4> r = Evaluate(cases);
  double worst = 0.0;
  for (size_t i = 0; i < cases.size(); ++i) {
    for (int j = 0; j < 3; ++j) {
      const double expected = ReferencePq(light[3 * i + j] * 10000.0);
      // Relative error, because the codes span from near black to above 1 and an absolute bound
      // would hide a loss of precision in the shadows.
      worst = std::max(worst, std::abs(r[i][j] - expected) / expected);
    }
  }
  EXPECT_LE(worst, 1.5e-6) << "largest relative error";
  // Zero and negative light must all land on the code of black. The bound of 1e-12 is small even
  // against that code of about 7.3e-7.
  const Float4 black = EvaluateOne({LUXARA_FN_PQ_ENCODE_UNBOUNDED, {0.0f, -1.0f, -1e30f}});
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(black[j], ReferencePq(0.0), 1e-12) << "channel " << j;
  }
}

TEST(TransferFunctions, SrgbAndGammaFollowTheirDefinitions) {
  // The sRGB code of linear 0.5, about 0.7354. The gamma rows reuse it, because the correction
  // encodes with sRGB and decodes with a pure power: 0.5 becomes 0.7354^2.2, about 0.5085, and
  // -0.5 the negative of that.
  const double encodedHalf = 1.055 * std::pow(0.5, 1.0 / 2.4) - 0.055;
  ExpectCases({
      {"sRGB encode",
       {LUXARA_FN_SRGB_ENCODE, {0.5f, 0.001f, 1.0f}},
       {static_cast<float>(encodedHalf), 0.01292f, 1.0f},
       3,
       2e-6f},
      {"sRGB decode keeps the sign",
       {LUXARA_FN_SRGB_DECODE, {-0.5f, 0.02f, 1.0f}},
       {-0.21404114f, 0.02f / 12.92f, 1.0f},
       3,
       2e-6f},
      {"gamma 2.2",
       {LUXARA_FN_GAMMA_CORRECT, {0.5f, -0.5f, 1.0f}, {2.2f}},
       {static_cast<float>(std::pow(encodedHalf, 2.2)),
        static_cast<float>(-std::pow(encodedHalf, 2.2)), 1.0f},
       3,
       3e-6f},
      {"gamma 2.4 round trip",
       {LUXARA_FN_GAMMA_ROUND_TRIP, {0.02f, -0.3f, 4.0f}, {2.4f}},
       {0.02f, -0.3f, 4.0f},
       3,
       2e-5f},
  });
}

TEST(Steps, SmoothstepAndSmootherstep) {
  const std::array<float, 5> t = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  std::vector<ExpectedCase> table;
  for (float v : t) {
    // The cubic and quintic steps in closed form: t = 0.25 gives 0.15625 and 0.103515625. Quarters
    // are exact in binary, which lets the tolerance go down to 1e-7.
    const double s = v * v * (3.0 - 2.0 * v);
    const double s5 = v * v * v * (v * (6.0 * v - 15.0) + 10.0);
    table.push_back({"t = " + std::to_string(v),
                     {LUXARA_FN_SMOOTH_STEPS, Grey(v)},
                     {static_cast<float>(s), static_cast<float>(s5)},
                     2,
                     1e-7f});
  }
  ExpectCases(table);
}

// Colours for the round trips: neutral, saturated, dark, bright and slightly out of gamut.
const std::vector<Float3> kColours = {
    {1.0f, 1.0f, 1.0f},        {0.18f, 0.18f, 0.18f}, {0.9f, 0.1f, 0.05f}, {0.02f, 0.3f, 0.8f},
    {0.001f, 0.002f, 0.0005f}, {4.0f, 2.5f, 0.3f},    {0.5f, 0.6f, 0.4f},
};

TEST(PerceptualSpaces, RoundTripsRestoreTheColour) {
  for (int function : {LUXARA_FN_OKLAB_ROUND_TRIP, LUXARA_FN_ICTCP_ROUND_TRIP}) {
    std::vector<ExpectedCase> table;
    for (const Float3& c : kColours) {
      // The tolerance follows the largest channel, so the 4.0 colour may be off by 2e-3 and the
      // darkest by only 1e-6. A fixed bound would either fail the bright colours or say nothing
      // about the dark ones.
      const float scale = std::max({c[0], c[1], c[2]});
      table.push_back({"function " + std::to_string(function),
                       {function, c},
                       {c[0], c[1], c[2]},
                       3,
                       5e-4f * scale});
    }
    ExpectCases(table);
  }
}

// ICtCp (BT.2100) of linear BT.709 with 1.0 = 100 nits, in double, on the programs' LMS matrix.
Vec3 ReferenceIctcp(const Float3& c) {
  const Mat3 toLms = {{{0.30273774, 0.6117496, 0.09035534},
                       {0.16208598, 0.71391094, 0.123707406},
                       {0.03928569, 0.14008915, 0.81223655}}};
  Vec3 lms = Apply(toLms, {c[0], c[1], c[2]});
  for (double& v : lms) {
    // 1.0 stands for 100 nits here, hence the factor. Negative LMS is raised to zero first,
    // because ReferencePq would return NaN for it.
    v = ReferencePq(std::max(v, 0.0) * 100.0);
  }
  // The weights of the second and third components each sum to about zero, so equal L, M and S
  // codes give no chroma and only the intensity is left.
  return {0.5 * (lms[0] + lms[1]), 1.6136998 * lms[0] - 3.3233957 * lms[1] + 1.7096962 * lms[2],
          4.3780627 * lms[0] - 4.24554 * lms[1] - 0.13252258 * lms[2]};
}

TEST(PerceptualSpaces, IctcpFollowsItsDefinitionAboveTheSignalRange) {
  // LMS above 100 x diffuse white (10000 nits) is beyond the PQ signal range of an output, but
  // ICtCp must keep encoding it: the highlight colours blend such colours at high peaks.
  const std::vector<Float3> colours = {
      {0.18f, 0.18f, 0.18f}, {0.9f, 0.1f, 0.05f}, {40.0f, 60.0f, 1500.0f}, {2000.0f, 5.0f, 3.0f}};
  std::vector<KernelCase> cases;
  for (const Float3& c : colours) {
    // The last two colours go far past the limit: {40, 60, 1500} has an S of about 1228, which is
    // some 123000 nits. A PQ that clamped at 10000 would fail both the direct check and the round
    // trip.
    cases.push_back({LUXARA_FN_ICTCP, c});
    cases.push_back({LUXARA_FN_ICTCP_ROUND_TRIP, c});
  }
  const std::vector<Float4> r = Evaluate(cases);
  for (size_t i = 0; i < colours.size(); ++i) {
    const Vec3 expected = ReferenceIctcp(colours[i]);
    const float scale = std::max({colours[i][0], colours[i][1], colours[i][2]});
    for (int j = 0; j < 3; ++j) {
      EXPECT_NEAR(r[2 * i][j], expected[j], 5e-5) << "colour " << i << ", component " << j;
      // The error of every channel is measured against the largest one, so the 40 in {40, 60,
      // 1500} may be off by 0.75. Small channels next to a huge one cannot be restored more finely
      // from a shared encoding.
      EXPECT_NEAR(r[2 * i + 1][j], colours[i][j], 5e-4f * scale)
          << "round trip of colour " << i << ", channel " << j;
    }
  }
}

TEST(PerceptualSpaces, OklabOfWhiteIsNeutralAtLightnessOne) {
  const Float4 r = EvaluateOne({LUXARA_FN_OKLAB, Grey(1.0f)});
  // The outputs are lightness, then the two opponent axes, which have to vanish for a neutral
  // colour.
  EXPECT_NEAR(r[0], 1.0f, 1e-4f);
  EXPECT_NEAR(r[1], 0.0f, 1e-4f);
  EXPECT_NEAR(r[2], 0.0f, 1e-4f);
}

TEST(PerceptualSpaces, KeepHueTakesLightnessAndChromaFromTheNewColourAndHueFromTheReference) {
  struct Pair {
    Float3 newColour;
    Float3 reference;
  };
  const std::vector<Pair> pairs = {
      {{0.8f, 0.3f, 0.1f}, {0.1f, 0.4f, 0.9f}},
      {{0.2f, 0.2f, 0.6f}, {0.7f, 0.2f, 0.2f}},
      {{1.5f, 1.0f, 0.2f}, {0.05f, 0.3f, 0.05f}},
  };
  std::vector<KernelCase> kept;
  for (const Pair& p : pairs) {
    kept.push_back({LUXARA_FN_KEEP_HUE, p.newColour, p.reference});
  }
  const std::vector<Float4> results = Evaluate(kept);
  std::vector<KernelCase> labs;
  for (size_t i = 0; i < pairs.size(); ++i) {
    // The kept-hue colours come back as linear RGB, so a second dispatch takes them to Oklab along
    // with both inputs. Each pair fills three slots: the result, the new colour and the reference.
    labs.push_back({LUXARA_FN_OKLAB, {results[i][0], results[i][1], results[i][2]}});
    labs.push_back({LUXARA_FN_OKLAB, pairs[i].newColour});
    labs.push_back({LUXARA_FN_OKLAB, pairs[i].reference});
  }
  const std::vector<Float4> lab = Evaluate(labs);
  for (size_t i = 0; i < pairs.size(); ++i) {
    const Float4& out = lab[3 * i];
    const Float4& added = lab[3 * i + 1];
    const Float4& ref = lab[3 * i + 2];
    EXPECT_NEAR(out[0], added[0], 1e-4f) << "pair " << i << " lightness";
    // Chroma is the distance from the neutral axis and hue the angle around it, so the two can be
    // checked apart. The angles are compared without wrapping, so any reference added to the pairs
    // needs a hue well away from plus or minus pi.
    EXPECT_NEAR(std::hypot(out[1], out[2]), std::hypot(added[1], added[2]), 1e-4f)
        << "pair " << i << " chroma";
    EXPECT_NEAR(std::atan2(out[2], out[1]), std::atan2(ref[2], ref[1]), 1e-3f)
        << "pair " << i << " hue";
  }
}

TEST(PerceptualSpaces, ClampAp1KeepsInGamutColoursAndRemovesNegativeAp1) {
  // AP1 coordinates of the result, with the BT.709-to-AP1 matrix of the programs.
  const auto ap1 = [](const Float4& c) {
    const double m[3][3] = {{0.6130974, 0.33952314, 0.047379453},
                            {0.07019372, 0.9163539, 0.013452399},
                            {0.020615593, 0.10956977, 0.86981463}};
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
      out[i] = m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2];
    }
    return out;
  };
  // The second colour is about (-0.23, 0.85, -0.26) in AP1, so red and blue must be clamped while
  // green stays. The first has no negative AP1 coordinate and must pass through with no more than
  // rounding error.
  const std::vector<Float4> r = Evaluate(
      {{LUXARA_FN_CLAMP_AP1, {0.5f, 0.3f, 0.2f}}, {LUXARA_FN_CLAMP_AP1, {-0.9f, 1.0f, -0.4f}}});
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(r[0][j], (Float3{0.5f, 0.3f, 0.2f})[j], 1e-5f);
  }
  const std::array<double, 3> clamped = ap1(r[1]);
  for (double v : clamped) {
    // A clamped coordinate comes back through BT.709 and two matrices, so it may end a rounding
    // error below zero.
    EXPECT_GE(v, -1e-6);
  }
  // Without this check, a clamp that turned the whole colour black would pass the test above.
  EXPECT_GT(r[1][1], 0.5f) << "the in-gamut part survives";
}

TEST(ShadowLift, KeepsBlackAndLiftsADarkenedGrey) {
  // The first argument is the graded colour, the second the ungraded one. The tolerance of 0 on
  // the first row demands exact black, so the lift may not raise the black level even slightly.
  ExpectCases({
      {"black stays black",
       {LUXARA_FN_SHADOW_LIFT, Grey(0.0f), Grey(0.3f)},
       {0.0f, 0.0f, 0.0f},
       3,
       0.0f},
      {"a halved 0.1 grey",
       {LUXARA_FN_SHADOW_LIFT, Grey(0.05f), Grey(0.1f)},
       {0.0857f, 0.0857f, 0.0857f},
       3,
       1e-4f},
      {"a bright grade is left alone",
       {LUXARA_FN_SHADOW_LIFT, Grey(0.8f), Grey(0.9f)},
       {0.8f, 0.8f, 0.8f},
       3,
       1e-6f},
  });
}

TEST(ShadowLift, BisectionUndoesTheLift) {
  struct Pair {
    float graded;
    float ungraded;
  };
  // From strong darkening (0.2 graded down to 0.01) to none (0.3 left at 0.3), so the search is
  // tried both where the lift has much to do and where the grade changed nothing.
  const std::vector<Pair> pairs = {{0.05f, 0.1f}, {0.01f, 0.2f}, {0.2f, 0.25f}, {0.3f, 0.3f}};
  std::vector<KernelCase> lifts;
  for (const Pair& p : pairs) {
    lifts.push_back({LUXARA_FN_SHADOW_LIFT, Grey(p.graded), Grey(p.ungraded)});
  }
  const std::vector<Float4> lifted = Evaluate(lifts);
  // The undo gets the lifted grey and the ungraded luminance, and has to find the graded value
  // again: 0.05 over 0.1 is lifted to about 0.0857, and from 0.0857 and 0.1 it must return 0.05.
  std::vector<KernelCase> undos;
  for (size_t i = 0; i < pairs.size(); ++i) {
    // A grey's luminance is its value (the weights sum to 1).
    undos.push_back({LUXARA_FN_UNDO_SHADOW_LIFT, Grey(lifted[i][1]), {pairs[i].ungraded}});
  }
  const std::vector<Float4> undone = Evaluate(undos);
  for (size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_NEAR(undone[i][0], pairs[i].graded, 2e-5f) << "graded " << pairs[i].graded;
  }
}

TEST(GameLutGrid, SpansTheSceneRangeAndLooksUpAtTexelCentres) {
  std::vector<ExpectedCase> table;
  for (const int n : {0, 7, 16, 31}) {
    // 32 texels span 16 stops: texel 0 is 2^-10.5, about 0.00069, and texel 31 is 2^5.5, about
    // 45.25. The lookup coordinate adds half a texel, so texel 31 is read at 31.5 / 32 = 0.984375.
    const double value = std::exp2(16.0 * n / 31.0 - 10.5);
    table.push_back({"texel " + std::to_string(n),
                     {LUXARA_FN_GAME_LUT_GRID, Grey(static_cast<float>(n))},
                     {static_cast<float>(value), (n + 0.5f) / 32.0f},
                     2,
                     static_cast<float>(2e-6 * std::max(value, 1.0))});
  }
  // A fixed number for texel 16, independent of the formula above and held to a tighter bound.
  // Only the first output is compared.
  table.push_back({"the centre", {LUXARA_FN_GAME_LUT_GRID, Grey(16.0f)}, {0.21140245f}, 1, 1e-7f});
  ExpectCases(table);
}

TEST(GameLutScale, RoundTripsThroughTheAlphaPacking) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct ScaleCase {
    std::string name;
    int function;
    float k;
    float accepted;
  };
  // The accepted range excludes both of its ends: 0.1 and 10 are refused, 0.37 and 9.99 pass. A
  // refused scale is reported as 0, which cannot be mistaken for a valid one.
  const std::vector<ScaleCase> table = {
      {"k = 1", LUXARA_FN_LUT_SCALE_ROUND_TRIP, 1.0f, 1.0f},
      {"k = 0.37", LUXARA_FN_LUT_SCALE_ROUND_TRIP, 0.37f, 0.37f},
      {"k just inside the top", LUXARA_FN_LUT_SCALE_ROUND_TRIP, 9.99f, 9.99f},
      {"k = 0.1 is rejected", LUXARA_FN_LUT_SCALE_ROUND_TRIP, 0.1f, 0.0f},
      {"k = 10 is rejected", LUXARA_FN_LUT_SCALE_ROUND_TRIP, 10.0f, 0.0f},
      {"k = 0 is rejected", LUXARA_FN_LUT_SCALE_ROUND_TRIP, 0.0f, 0.0f},
      {"alpha 1 everywhere", LUXARA_FN_LUT_SCALE_ALL_ONES, nan, 0.0f},
  };
  std::vector<KernelCase> cases;
  for (const ScaleCase& c : table) {
    cases.push_back({c.function, Grey(c.k)});
  }
  const std::vector<Float4> r = Evaluate(cases);
  for (size_t i = 0; i < table.size(); ++i) {
    // A NaN in `k` marks the row whose unpacked bits are all set. NaN never equals itself, so that
    // row needs isnan instead of an equality check.
    if (std::isnan(table[i].k)) {
      EXPECT_TRUE(std::isnan(r[i][0])) << table[i].name << ": all bits set";
    } else {
      // Compared exactly, because the packing has to carry the float's bits and not a rounded
      // value. This holds for refused scales too: the bits survive, and only the second output
      // turns to 0.
      EXPECT_EQ(r[i][0], table[i].k) << table[i].name << ": bits survive exactly";
    }
    EXPECT_EQ(r[i][1], table[i].accepted) << table[i].name;
  }
}

}  // namespace
}  // namespace luxara::tests
