/*
 * Models the game's tone curve on the CPU and fills the float block the replacement programs read.
 * When a brightness row changes, its parse function combines the new value with the other row's
 * current one, solves for two curve parameters and stores them in shaderInjection. OnPresent adds
 * the HDR flag from the swap chain's colour space. These stores and the reads here go through the
 * shared-float helpers.
 */
#include "addon/injection.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "templates/settings.h"
#include "utils/settings.h"
#include "utils/shared_floats.h"

namespace luxara::starbolt {

// Starts zeroed, so IsGameHdrOn reports false until the first present.
ShaderInjectData shaderInjection{};

namespace {

// Constants of the game's curve, as measured from its own tone-map program.
constexpr double kCurveExponent = 0.8284668326377869;
constexpr double kReferenceWhite = 300.0;
constexpr double kSceneMin = 0.000030517578125;  // 2^-15
constexpr double kSceneMax = 45.254834;
constexpr double kLog10Of2 = 0.3010300099849701;
constexpr double kSrgbCutoff = 0.0030399328097701073;
constexpr double kSrgbInverseGamma = 0.4166666666666667;

// ACES RRT segmented spline (c5), in the single-precision spellings the game uses.
constexpr std::array<double, 6> kSplineLow = {
    -4.0, -4.0, -3.157376527786255, -0.48524999618530273, 1.847732424736023, 1.847732424736023};
constexpr std::array<double, 6> kSplineHigh = {
    -0.7185482382774353, 2.0810306072235107, 3.668124198913574, 4.0, 4.0, 4.0};
constexpr double kSplineLowEnd = -5.2601776123046875;
constexpr double kSplineMid = -0.7447274923324585;

constexpr double kSolveLowNits = 30.0;
constexpr double kSolveHighNits = 20000.0;
constexpr int kSolveSteps = 60;

// Evaluates one spline segment. The callers' knot coordinates stay within [0, 3] for scene
// values inside the curve's clamp range, so j + 2 is always a valid index.
double SplineLog10(const std::array<double, 6>& coefficients, double knot) {
  const int j = static_cast<int>(knot);
  const double t = knot - j;
  const double c0 = coefficients[j];
  const double c1 = coefficients[j + 1];
  const double c2 = coefficients[j + 2];
  // At t = 0 this is the mean of c0 and c1, and at t = 1 the formula gives the mean of c1 and c2,
  // so neighbouring segments join without a step.
  return (0.5 * c0 - c1 + 0.5 * c2) * t * t + (c1 - c0) * t + (0.5 * c0 + 0.5 * c1);
}

double AcesRrt(double scene) {
  const double l = std::log2(scene);
  const double d = l * kLog10Of2;
  if (d <= kSplineLowEnd) {
    return 0.0001;
  }
  // The halves meet at this threshold: the low spline's knot reaches 3 where the high one's is 0,
  // and both give about 0.681, or 4.8 after the power of ten. Changing one table or mapping alone
  // would open a step here.
  if (d < kSplineMid) {
    return std::pow(10.0, SplineLog10(kSplineLow, l * 0.19999998807907104 + 3.494786262512207));
  }
  return std::pow(10.0, SplineLog10(kSplineHigh, l * 0.1666666567325592 + 0.4123218357563019));
}

double CurveAtSceneOne(double input_nits) {
  return GameCurveNits(1.0, GamePeakParameter(input_nits));
}

}  // namespace

// Runs the end of GameCurveNits backwards to find the k that makes the curve reach `peak_nits` at
// kSceneMax. 2131.9873 is the spline's output there, and 13388.88 is 6.28 times that. For 300
// nits, `encoded` and `linear` are both 1 and s is 300.
double GamePeakParameter(double peak_nits) {
  const double k0 = std::pow(2131.9873, kCurveExponent) * 30.0;
  const double encoded = std::pow(std::max(peak_nits, 1.0) / kReferenceWhite, kSrgbInverseGamma);
  const double linear = std::pow((encoded + 0.055) / 1.055, 2.4);
  const double s = std::pow(linear, 1.0192640913260627) * kReferenceWhite;
  // The cap is 0.999 of 13388.88, which keeps the divisor above zero and k finite for very high
  // peaks.
  return k0 / (13388.880244 / std::min(13375.491363756, s) - 1.0);
}

double GameCurveNits(double scene, double k) {
  // The clamp lifts a scene value of 0 or less to 2^-15, so the logarithm stays finite.
  const double e = AcesRrt(std::clamp(scene, kSceneMin, kSceneMax));
  const double v = (6.28 * e) / (std::pow(e, kCurveExponent) * (30.0 / k) + 1.0) / kReferenceWhite;
  double h = std::pow(v, 0.9811);
  // Encodes with the sRGB curve, but the return line decodes with a plain 2.4 power. The two do
  // not cancel: 1 stays 1 while lower values drop, and GamePeakParameter inverts exactly this
  // pair.
  if (h >= kSrgbCutoff) {
    h = std::pow(h, kSrgbInverseGamma) * 1.055 - 0.055;
  } else {
    h = h * 12.923210144042969;
  }
  return std::pow(std::max(h, 0.0), 2.4) * kReferenceWhite;
}

GamePeakSolution SolveGamePeak(double game_nits, double peak_nits) {
  double lo = std::log2(kSolveLowNits);
  double hi = std::log2(kSolveHighNits);
  // Bisects in log2 of the nits, relying on the curve at scene 1 rising with its peak. Sixty
  // halvings shrink the range of about 9.4 stops below double precision; a target out of reach
  // ends at the nearer bound.
  for (int step = 0; step < kSolveSteps; ++step) {
    const double mid = (lo + hi) * 0.5;
    if (game_nits > CurveAtSceneOne(std::exp2(mid))) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double t = std::exp2((lo + hi) * 0.5);
  const double h1 = CurveAtSceneOne(t);

  const double k_peak = GamePeakParameter(peak_nits);
  const double den = GameCurveNits(kSceneMax, k_peak) - GameCurveNits(1.0, k_peak);
  // Divides the room between the paper white actually reached and the peak by the curve's own span
  // above scene 1. With 1000 nits peak, 200 reached and a span of 900 it is 800 / 900, about 0.89;
  // paper white at or above the peak gives 0.
  const double extension = den > 0.0 ? std::max(0.0, peak_nits - h1) / den : 0.0;
  return {static_cast<float>(t), static_cast<float>(extension)};
}

float ParseToneMapType(float option) {
  if (option == 1.0f) {
    return kToneMapVanillaPlus;
  }
  if (option == 2.0f) {
    return kToneMapLuxaraDrt;
  }
  return kToneMapVanilla;
}

float ParseRollOff(float option) {
  return option == 1.0f ? kRollOffReinhard : kRollOffVelvane;
}

// The row shows how much of LuxaraDRT's own colour to keep; the programs want the share of the
// game's HDR colours.
float ParseSdrColors(float percent) {
  // 100 gives 0, 75 gives 0.25 and 0 gives 1.
  return 1.0f - percent * 0.01f;
}

namespace {

// The current value of the row with `key`, asked of the attached table; the template's default
// while the table has no such row.
float CurrentValueOf(const char* key) {
  if (const utils::settings::Setting* row = utils::settings::FindSetting(key)) {
    return row->GetValue();
  }
  // The result is dereferenced unchecked, so `key` must name a template that has a default.
  return *templates::settings::FindTemplate(key)->default_value;
}

void StoreGamePeakSolution(float game_nits, float peak_nits) {
  const GamePeakSolution solution = SolveGamePeak(game_nits, peak_nits);
  utils::StoreSharedFloat(shaderInjection.gamePeakInput, solution.game_peak_input);
  utils::StoreSharedFloat(shaderInjection.highlightExtension, solution.highlight_extension);
}

}  // namespace

float ParsePeakNits(float nits) {
  // Takes this row's value from the argument and looks up only the other row; the nits themselves
  // are returned unchanged.
  StoreGamePeakSolution(CurrentValueOf(templates::settings::kGameNitsKey), nits);
  return nits;
}

float ParseGameNits(float nits) {
  StoreGamePeakSolution(nits, CurrentValueOf(templates::settings::kPeakNitsKey));
  return nits;
}

float GameHdrOnFor(reshade::api::color_space space) {
  switch (space) {
    case reshade::api::color_space::extended_srgb_linear:
    case reshade::api::color_space::hdr10_st2084:
    case reshade::api::color_space::hdr10_hlg:
      return 1.0f;
    default:
      return 0.0f;
  }
}

bool IsGameHdrOn() {
  return utils::LoadSharedFloat(shaderInjection.gameHdrOn) != 0.0f;
}

ShaderInjectData ReadShaderInjection() {
  ShaderInjectData copy;
  utils::LoadSharedFloats(InjectionFloats(shaderInjection), kInjectFieldCount,
                          InjectionFloats(copy));
  return copy;
}

void OnPresent(reshade::api::command_queue* /*queue*/, reshade::api::swapchain* swapchain,
               const reshade::api::rect* /*source_rect*/, const reshade::api::rect* /*dest_rect*/,
               uint32_t /*dirty_rect_count*/, const reshade::api::rect* /*dirty_rects*/) {
  // Stored on every present, so a change of colour space takes effect without waiting for another
  // event.
  utils::StoreSharedFloat(shaderInjection.gameHdrOn, GameHdrOnFor(swapchain->get_color_space()));
}

}  // namespace luxara::starbolt
