/*
 * Computes in double precision the value the tone-map pass should give for one scene colour.
 * Output bounds the colour with AddOnScene, then follows one of two paths. The Vanilla+ path
 * applies Grade, samples the modelled LUT and moves the result from the LUT's curve to those of
 * the game's and the user's peaks. The LuxaraDRT path rebuilds an SDR colour from the same LUT,
 * extends it above grey and applies the grading controls inside ToneCurve. Both use the curve
 * constants and white values computed once in the constructor, and both end by limiting the
 * largest BT.2020 channel to the user's peak.
 */
#include "tests/gpu/programs/tone_map_model.h"

#include <algorithm>
#include <cmath>

namespace luxara::tests {
namespace {

// 2^-10.5 and 2^5.5, the first and last values of LutTexel's grid. Colours are clamped to them
// before the RRT, so the analytic curves cover the same range as the LUT they are compared with.
constexpr double kLutMin = 0.00069053395;
constexpr double kLutMax = 45.254833;
constexpr double kTangentGrey = 0.232233;

const Mat3 kBt709ToBt2020 = {{{0.6274039, 0.32928303, 0.043313056},
                              {0.06909731, 0.9195403, 0.01136232},
                              {0.01639144, 0.08801331, 0.8955953}}};
const Mat3 kBt2020ToBt709 = {{{1.660491, -0.5876411, -0.07284993},
                              {-0.12455052, 1.1328999, -0.008349422},
                              {-0.018150758, -0.10057889, 1.1187298}}};
const Mat3 kBt709ToAp1 = {{{0.6130974, 0.33952314, 0.047379453},
                           {0.07019372, 0.9163539, 0.013452399},
                           {0.020615593, 0.10956977, 0.86981463}}};
const Mat3 kAp1ToBt709 = {{{1.705051, -0.62179214, -0.083258875},
                           {-0.13025641, 1.1408048, -0.010548319},
                           {-0.024003357, -0.12896897, 1.1529723}}};
const Mat3 kBt709ToLms = {{{0.30273774, 0.6117496, 0.09035534},
                           {0.16208598, 0.71391094, 0.123707406},
                           {0.03928569, 0.14008915, 0.81223655}}};
const Mat3 kLmsToBt709 = {{{6.097747, -5.2489185, 0.121105194},
                           {-1.3743991, 2.6269653, -0.24720724},
                           {-0.057884326, -0.19920552, 1.2679477}}};
const Mat3 kOklabLms = {{{0.4122214708, 0.5363325363, 0.0514459929},
                         {0.2119034982, 0.6806995451, 0.1073969566},
                         {0.0883024619, 0.2817188376, 0.6299787005}}};
const Mat3 kOklabLmsToLab = {{{0.2104542553, 0.7936177850, -0.0040720468},
                              {1.9779984951, -2.4285922050, 0.4505937099},
                              {0.0259040371, 0.7827717662, -0.8086757660}}};
const Mat3 kLabToOklabLms = {{{1.0, 0.3963377774, 0.2158037573},
                              {1.0, -0.1055613458, -0.0638541728},
                              {1.0, -0.0894841775, -1.2914855480}}};
const Mat3 kOklabLmsToBt709 = {{{4.0767416621, -3.3077115913, 0.2309699292},
                                {-1.2684380046, 2.6097574011, -0.3413193965},
                                {-0.0041960863, -0.7034186147, 1.7076147010}}};

double Dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double Y709(const Vec3& c) {
  return Dot(c, {0.212639, 0.71516865, 0.07219232});
}
double Y709Effects(const Vec3& c) {
  return Dot(c, {0.2126, 0.7152, 0.0722});
}
Vec3 Scale(const Vec3& c, double f) {
  return {c[0] * f, c[1] * f, c[2] * f};
}
Vec3 Lerp(const Vec3& a, const Vec3& b, double t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
template <class F>
Vec3 PerChannel(const Vec3& c, F f) {
  return {f(c[0]), f(c[1]), f(c[2])};
}
double Saturate(double x) {
  return std::clamp(x, 0.0, 1.0);
}
double Smoothstep(double t) {
  return t * t * (3.0 - 2.0 * t);
}
double Smootherstep(double t) {
  return t * t * t * (t * (6.0 * t - 15.0) + 10.0);
}
double Decode(double e) {
  return std::pow(std::max(e, 0.0), 2.4);
}
// Mirrored about zero, so negative channels of out-of-gamut colours keep their sign. SrgbEncode is
// not mirrored: its caller passes the absolute value and restores the sign itself.
double SrgbDecode(double x) {
  const double a = std::abs(x);
  const double y = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return x < 0.0 ? -y : y;
}
double SrgbEncode(double x) {
  return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}
double PqEncode(double y) {
  const double m1 = 2610.0 / 16384.0;
  const double m2 = 2523.0 / 4096.0 * 128.0;
  const double ym = std::pow(std::max(y, 0.0), m1);
  return std::pow((0.8359375 + 18.8515625 * ym) / (1.0 + 18.6875 * ym), m2);
}
double PqDecode(double e) {
  const double m1 = 2610.0 / 16384.0;
  const double m2 = 2523.0 / 4096.0 * 128.0;
  const double p = std::pow(e, 1.0 / m2);
  return std::pow(std::max(p - 0.8359375, 0.0) / (18.8515625 - 18.6875 * p), 1.0 / m1);
}
// One factor for all three channels, so limiting a colour keeps its channel ratios. Having the
// peak inside the max makes the factor exactly 1 for colours within it: white at 800 with a peak
// of 400 gives 0.5, white at 300 gives 1.
double PeakClampFactor(const Vec3& c, double peak) {
  const Vec3 c2020 = Apply(kBt709ToBt2020, c);
  return peak / std::max({c2020[0], c2020[1], c2020[2], peak});
}

Vec3 Oklab(const Vec3& c) {
  return Apply(kOklabLmsToLab,
               PerChannel(Apply(kOklabLms, c), [](double v) { return std::cbrt(v); }));
}
Vec3 FromOklab(const Vec3& lab) {
  return Apply(kOklabLmsToBt709,
               PerChannel(Apply(kLabToOklabLms, lab), [](double v) { return v * v * v; }));
}
// Takes the lightness and the amount of chroma from newColour but the hue direction from
// reference. A reference without chroma has no direction to scale, so the ratio falls back to 1
// and the result is neutral.
Vec3 KeepHue(const Vec3& newColour, const Vec3& reference, double chromaScale) {
  const Vec3 a = Oklab(newColour);
  const Vec3 r = Oklab(reference);
  const double refChroma = std::hypot(r[1], r[2]);
  const double s = (refChroma == 0.0 ? 1.0 : std::hypot(a[1], a[2]) / refChroma) * chromaScale;
  return FromOklab({a[0], r[1] * s, r[2] * s});
}
// Negative channels are cut in AP1 rather than BT.709, so colours outside BT.709 but inside AP1
// pass through.
Vec3 ClampAp1(const Vec3& c) {
  return Apply(kAp1ToBt709,
               PerChannel(Apply(kBt709ToAp1, c), [](double v) { return std::max(v, 0.0); }));
}
Vec3 Ictcp(const Vec3& c) {
  // PQ is defined relative to 10000 nits, so the factor 0.01 places a linear value of 1.0 at 100
  // nits. FromIctcp multiplies by 100 to undo it.
  const Vec3 p = PerChannel(Apply(kBt709ToLms, c), [](double v) { return PqEncode(v * 0.01); });
  return {0.5 * (p[0] + p[1]), 1.6136998 * p[0] - 3.3233957 * p[1] + 1.7096962 * p[2],
          4.3780627 * p[0] - 4.24554 * p[1] - 0.13252258 * p[2]};
}
Vec3 FromIctcp(const Vec3& i) {
  const Vec3 p = {i[0] + 0.00860647 * i[1] + 0.11103353 * i[2],
                  i[0] - 0.00860647 * i[1] - 0.11103353 * i[2],
                  i[0] + 0.5600463 * i[1] - 0.3206319 * i[2]};
  return Apply(kLmsToBt709, PerChannel(p, [](double v) { return PqDecode(v) * 100.0; }));
}

double CurveKFromPeakParam(double k) {
  return 30.0 / (300.0 * 2.67072e-06 * std::pow(200.0 * k + 11.0, 2.4));
}
double CurveKFromPeakNits(double peak) {
  const double p = std::max(peak, 1.0);
  const double v = std::pow((std::pow(p / 300.0, 1.0 / 2.4) + 0.055) / 1.055, 2.4);
  // The cap of 13375.492 lies just under 13388.881, so w stays above 1 and the constant stays
  // positive however high the peak is. A peak of 300 gives v = 1, w = 44.63 and a constant of
  // about 0.0762.
  const double w = 13388.881 / std::min(300.0 * std::pow(v, 1.0192641), 13375.492);
  return 37443.086 * (w - 1.0) / 2.143677e+07;
}

// The lowest highlights setting the curves take (lower ones would turn the lowering back down).
constexpr double kHighlightsMin = 0.41999998688697815;  // 0.42 as a float

double ApplyHighlights(double y, double t, double setting) {
  if (setting == 1.0) {
    return y;
  }
  const double h = std::max(setting, kHighlightsMin);
  // The weight is 0 up to mid grey and reaches 1 at y = 1, where log2(1 / 0.18) = 2.474 cancels
  // the factor 0.404.
  const double w = Smootherstep(y > 0.18 ? Saturate(std::log2(t) * 0.40421498) : 0.0);
  if (h > 1.0) {
    return y + w * (0.18 * std::pow(t, h) - y);
  }
  // Lowering divides by the raise of the mirrored exponent 2 - h. At full weight this equals 0.18
  // * t^h: for t = 10 and h = 0.5, y = 1.8, z = 5.69 and the result is 0.569.
  const double z = y + w * (0.18 * std::pow(t, 2.0 - h) - y);
  return z == 0.0 ? y : y * y / z;
}
// Luminance y > 0 below mid grey times the shadows' lift (D > 1), or divided by the lift of the
// mirrored exponent 2 - D (D < 1).
double ApplyShadows(double y, double d) {
  if (d == 1.0) {
    return y;
  }
  const double t = y / 0.18;
  const double a = 0.18 * y;
  // The weight is 1 up to y = 0.18 / 16 = 0.01125 and fades to 0 at mid grey, so brighter values
  // are untouched. For y = 0.01125 and d = 1.5, t is 1/16 and the lift is 1 + 0.0324 * (4 - 1) =
  // 1.097.
  const double w = Smootherstep(y > 0.01125 ? Saturate(-0.25 * std::log2(t)) : 1.0);
  const double lift = 1.0 + w * (a / std::pow(t, d > 1.0 ? d : 2.0 - d) - a / t);
  return d > 1.0 ? y * lift : y / lift;
}

// Below the darkest value of the LUT's grid the grade's tone curves are the line from black to
// their value there: a curve f is taken as f(max(y, toe)) x y / max(y, toe).
double ToeLuminance(double y) {
  return std::max(y, kLutMin);
}

// The LUT builders' shadow lift of a graded luminance m whose ungraded luminance is `ungraded`.
double ShadowLifted(double m, double ungraded) {
  const double r = std::max(1.0, (ungraded + 0.02) / (m + 0.02));
  // The lift r fades out as m grows and is gone at m = 0.56, where 4 * m^2.4 reaches 1. The total
  // factor is never below 1.
  return (Smoothstep(Saturate(4.0 * std::pow(std::max(m, 0.0), 2.4))) * (1.0 - r) + r) * m;
}
double UndoShadowLift(double lifted, double ungraded) {
  // The lift never darkens, so the m sought lies between 0 and lifted. It is found by bisection
  // because the lift has no simple inverse, and 80 halvings go beyond the precision of a double.
  double lo = 0.0;
  double hi = lifted;
  for (int i = 0; i < 80; ++i) {
    const double m = 0.5 * (lo + hi);
    (ShadowLifted(m, ungraded) < lifted ? lo : hi) = m;
  }
  return 0.5 * (lo + hi);
}

// The scene as the add-on paths take it: NaN channels black, infinite ones the largest float, and
// a colour whose largest channel exceeds the largest half float scaled down as a whole to it.
Vec3 AddOnScene(const Vec3& c) {
  static constexpr double kFloatMax = 3.4028234663852886e38;
  static constexpr double kSceneMax = 65504.0;
  // NaN needs its own test because std::clamp would pass it on. Infinities must become finite
  // before the scaling below, where they would otherwise give infinity times zero.
  const Vec3 finite = PerChannel(
      c, [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -kFloatMax, kFloatMax); });
  const double largest = std::max({std::abs(finite[0]), std::abs(finite[1]), std::abs(finite[2])});
  // The divisor is at least kSceneMax, so smaller colours keep a factor of 1. {131008, 0, 1} is
  // scaled by 0.5 to {65504, 0, 0.5}.
  return Scale(finite, kSceneMax / std::max(largest, kSceneMax));
}

double SdrGreyLuminance(double y) {
  return Y709(PerChannel(ReferenceAcesSdrOdt(ReferenceAcesRrt({y, y, y})), SrgbDecode));
}
double SdrTangent(double y) {
  return (y - kTangentGrey) * 0.900381 + 0.150807;
}
// Callers test for option 0, meaning no correction, before they ask for an exponent.
double GammaExponent(double option) {
  return option == 1.0 ? 2.2 : 2.4;
}

}  // namespace

// d_ refers to the injection inside setup_, so setup_ has to be declared, and thus initialised,
// before it.
ToneMapModel::ToneMapModel(const ToneMapModelSetup& setup) : setup_(setup), d_(setup_.injection) {
  curveKLut_ = CurveKFromPeakParam(setup_.lutScale);
  curveKGame_ = CurveKFromPeakNits(d_.gamePeakInput);
  curveKUser_ = CurveKFromPeakNits(d_.peakWhiteNits);
  const Vec3 white = ReferenceAcesRrt({1.0, 1.0, 1.0});
  // Curve values at scene white, as fractions of 300 nits. VanillaPlusNits anchors its highlight
  // extension on them, and they need the curve constants set above.
  gameWhite_ = Decode(Curve(white, curveKGame_)[1]);
  userWhite_ = Decode(Curve(white, curveKUser_)[1]);
}

Vec3 ToneMapModel::Curve(const Vec3& rrt, double curveK) const {
  return ReferenceGameHdrCurve(rrt, curveK, 1e-4, 300.0);
}

Vec3 ToneMapModel::LutTexel(int i, int j, int l) const {
  // 32 grid values evenly spaced in log2, 16 stops from 2^-10.5 at n = 0 to 2^5.5 at n = 31.
  const auto grid = [](int n) { return std::exp2(16.0 * n / 31.0 - 10.5); };
  const Vec3 v = Curve(ReferenceAcesRrt({grid(i), grid(j), grid(l)}), curveKLut_);
  // Curve values above 1 are divided down so that the grading sees at most 1 per channel. The same
  // range is multiplied back at the end, which keeps the highlights.
  const Vec3 range = PerChannel(v, [](double x) { return std::max(x, 1.0); });
  const Vec3 n = {v[0] / range[0], v[1] / range[1], v[2] / range[2]};
  const Vec3 graded = Apply(setup_.grading.matrix, n);
  const double w = setup_.gradingWeight;
  Vec3 blend{};
  for (int c = 0; c < 3; ++c) {
    // With the neutral grading and a weight of 0.5 the two halves add up to n again.
    blend[c] = w * (graded[c] + setup_.grading.offset[c]) + Saturate(1.0 - w) * n[c];
  }
  const double y = Y709Effects(blend);
  // Grading that darkened the shadows is partly undone here. LuxaraDrtOutput reverses this step
  // through UndoShadowLift, so the constants must match those in ShadowLifted.
  const double r = std::max(1.0, (Y709Effects(n) + 0.02) / (y + 0.02));
  const double s = Smoothstep(Saturate(4.0 * std::pow(y, 2.4)));
  const Vec3 lifted = Lerp(Scale(blend, r), blend, s);
  return {lifted[0] * range[0] / setup_.lutScale, lifted[1] * range[1] / setup_.lutScale,
          lifted[2] * range[2] / setup_.lutScale};
}

// Trilinear filtering at the lookup coordinate, clamped to the edge texels, times k.
Vec3 ToneMapModel::Lut(const Vec3& c) const {
  std::array<int, 3> base{};
  Vec3 fraction{};
  for (int a = 0; a < 3; ++a) {
    // The floor keeps log2 finite for zero and negative channels. The scale and offset map 2^-10.5
    // to texel 0 and 2^5.5 to texel 31; a value of 1.0 lands on 20.34, between texels 20 and 21.
    const double coordinate = std::log2(std::max(c[a], 1e-10)) * 0.060546875 + 0.6513672;
    const double texel = std::clamp(coordinate * 32.0 - 0.5, 0.0, 31.0);
    // At most 30, so that base + 1 is still a texel. At the upper edge the fraction becomes 1 and
    // texel 31 gets the whole weight.
    base[a] = std::min(static_cast<int>(texel), 30);
    fraction[a] = texel - base[a];
  }
  Vec3 sum{};
  for (int corner = 0; corner < 8; ++corner) {
    double weight = 1.0;
    std::array<int, 3> at{};
    for (int a = 0; a < 3; ++a) {
      const int bit = (corner >> a) & 1;
      at[a] = base[a] + bit;
      weight *= bit ? fraction[a] : 1.0 - fraction[a];
    }
    const Vec3 t = LutTexel(at[0], at[1], at[2]);
    for (int ch = 0; ch < 3; ++ch) {
      sum[ch] += weight * t[ch];
    }
  }
  return Scale(sum, setup_.lutScale);
}

Vec3 ToneMapModel::Grade(const Vec3& input) const {
  // Neutral settings return the input bit for bit, without the rounding of the steps below.
  if (d_.colorGradeExposure == 1.0f && d_.colorGradeHighlights == 1.0f &&
      d_.colorGradeShadows == 1.0f && d_.colorGradeContrast == 1.0f &&
      d_.colorGradeSaturation == 1.0f) {
    return input;
  }
  Vec3 c = Scale(input, d_.colorGradeExposure);
  const double y = ToeLuminance(Y709(c));
  // Contrast pivots on mid grey: y = 0.18 gives t = 1 for any exponent. Here it comes before
  // highlights and shadows, while ToneCurve applies it after them.
  const double t = std::pow(y / 0.18, d_.colorGradeContrast);
  const double toned =
      ApplyShadows(ApplyHighlights(0.18 * t, t, d_.colorGradeHighlights), d_.colorGradeShadows);
  // Dividing by the toe luminance, not the colour's own, gives everything below the toe one
  // constant factor, which is the straight line to black.
  c = Scale(c, toned / y);
  if (d_.colorGradeSaturation != 1.0f) {
    Vec3 lab = Oklab(c);
    lab[1] *= d_.colorGradeSaturation;
    lab[2] *= d_.colorGradeSaturation;
    c = ClampAp1(FromOklab(lab));
  }
  return c;
}

Vec3 ToneMapModel::VanillaPlusNits(const Vec3& c) const {
  const Vec3 l = Lut(c);
  const Vec3 rrt =
      ReferenceAcesRrt(PerChannel(c, [](double v) { return std::clamp(v, kLutMin, kLutMax); }));
  const Vec3 eLut = Curve(rrt, curveKLut_);
  const Vec3 eGame = Curve(rrt, curveKGame_);
  Vec3 v{};
  for (int ch = 0; ch < 3; ++ch) {
    // The difference between LUT and LUT curve is what the grading changed. Adding it to the
    // game's curve, still in encoded values, carries the grading over to the game's peak.
    v[ch] = 300.0 * Decode(l[ch] - eLut[ch] + eGame[ch]);
  }
  const double y =
      std::min(Y709(PerChannel(c, [](double x) { return std::max(x, 0.0); })), kLutMax);
  if (y > 1.0) {
    const Vec3 grey = ReferenceAcesRrt({y, y, y});
    const double base = std::max(300.0 * Decode(Curve(grey, curveKGame_)[1]), 1e-06);
    // At y = 1 the target equals the base, so the extension starts without a step. With an
    // extension of 1 and equal user and game curves the two are equal for every y. The floors of
    // 1e-06 keep the logarithms finite.
    const double target = std::max(
        300.0 * (d_.highlightExtension * (Decode(Curve(grey, curveKUser_)[1]) - userWhite_) +
                 gameWhite_),
        1e-06);
    // 0 at y = 1 and 1 from y = 4, two stops higher. The gain is interpolated in log2.
    const double t = Smoothstep(Saturate(std::log2(y) / 2.0));
    v = Scale(v, std::exp2(t * (std::log2(target) - std::log2(base))));
  }
  Vec3 nits = PerChannel(l, [](double e) { return 300.0 * Decode(e); });
  const double yd = Y709(nits);
  // Only the luminance of v is kept; the channel ratios come from the LUT's own result. A black
  // LUT colour skips the division.
  nits = PerChannel(Scale(nits, yd == 0.0 ? 1.0 : Y709(v) / yd),
                    [](double x) { return std::max(x, 0.0); });
  return Scale(nits, PeakClampFactor(nits, d_.peakWhiteNits));
}

Vec3 ToneMapModel::HighlightColours(const Vec3& cs, const Vec3& graded, double y) const {
  // How far the SDR curve has fallen below its tangent. The caller passes only y above
  // kTangentGrey, so the tangent, and y itself as a divisor below, are positive.
  const double rho = std::max(SdrGreyLuminance(std::max(y, 0.0)), 1e-06) / SdrTangent(y);
  const double outputGamma = setup_.outputGamma;
  // The exponent gives the linear value that Output's encoding of these nits decodes to, relative
  // to 300 nits.
  Vec3 h = PerChannel(VanillaPlusNits(cs),
                      [&](double n) { return std::pow(n / 300.0, outputGamma / 2.4); });
  if (d_.gammaCorrection != 0.0f) {
    const double g = GammaExponent(d_.gammaCorrection);
    h = PerChannel(h, [&](double x) {
      // The inverse of the gamma correction at the end of LuxaraDrtOutput, so that applying it
      // there restores these colours.
      const double v = SrgbDecode(std::pow(std::abs(x), 1.0 / g));
      return x < 0.0 ? -v : v;
    });
  }
  // 0 for rho of 0.65 and above; at 0.5 it is 0.6 * 0.5 = 0.3.
  const double w1 = Saturate((0.65 - rho) * 4.0) * (1.0 - rho);
  const double r0 = Y709(graded) / y;
  const Vec3 c2 = Scale(PerChannel(cs, [](double x) { return std::max(x, 0.0); }),
                        Saturate(50.0 * y) * (1.0 - r0) + r0);
  const Vec3 ig = Ictcp(graded);
  const Vec3 ic = Ictcp(c2);
  const std::array<double, 2> ag = {ig[1], ig[2]};
  const std::array<double, 2> ac = {ic[1], ic[2]};
  const auto len = [](const std::array<double, 2>& a) { return std::hypot(a[0], a[1]); };
  const auto mix = [](const std::array<double, 2>& a, const std::array<double, 2>& b, double t) {
    return std::array<double, 2>{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t};
  };
  const auto scaled = [](const std::array<double, 2>& a, double f) {
    return std::array<double, 2>{a[0] * f, a[1] * f};
  };
  const double cg = len(ag);
  const double cc = len(ac);
  // Scene chroma is reduced towards the graded amount, but never below half and never increased.
  const double k1 = std::clamp(cc == 0.0 ? 1.0 : cg / cc, 0.5, 1.0);
  const double w3 = Saturate(Y709(graded) * 2.7777777);
  // a1 to a4 blend chroma direction and length in turn. From a graded luminance of 0.36, w3 is 1
  // and a2 is the final result; towards black the scene's own direction and length take over.
  const auto a1 = mix(ag, scaled(ac, k1), w3);
  const auto a2 = mix(a1, scaled(ag, cg == 0.0 ? 1.0 : len(a1) / cg), 0.5);
  const auto a3 = mix(scaled(ac, cc == 0.0 ? 1.0 : len(a2) / cc), a2, w3);
  const auto a4 = mix(scaled(a3, cc / std::max(len(a3), 0.004)), a3, w3);
  const Vec3 x = FromIctcp({ig[0], a4[0], a4[1]});
  const Vec3 hh = Lerp(graded, x, w1);
  const double yh = Y709(h);
  // The Vanilla+ colour at the luminance of hh, so the last blend changes colour but not
  // brightness.
  const Vec3 h2 = Scale(h, yh == 0.0 ? 1.0 : Y709(hh) / yh);
  const Vec3 i2 = Ictcp(h2);
  const Vec3 iH = Ictcp(hh);
  const double delta = std::hypot(i2[1] - iH[1], i2[2] - iH[2]);
  // At rho of 0.4 or less the result is h2 alone. Otherwise h2 comes in when its chroma differs
  // from that of hh by more than 0.02, fully at 0.05, and only for y above 0.5.
  const double w2 = std::max(Saturate((0.65 - rho) * 4.0),
                             Saturate((y - 0.5) * 2.0) * Saturate((delta - 0.02) * 33.333336));
  return Lerp(hh, h2, w2);
}

Vec3 ToneMapModel::ToneCurve(const Vec3& pc) const {
  // The peak relative to game white, for example 1000 / 203 = 4.93. With gamma correction it goes
  // through the inverse, so that the correction applied afterwards brings it back to this ratio.
  double peak = static_cast<double>(d_.peakWhiteNits) / d_.gameWhiteNits;
  if (d_.gammaCorrection != 0.0f) {
    peak = SrgbDecode(std::pow(peak, 1.0 / GammaExponent(d_.gammaCorrection)));
  }
  Vec3 c2020 = Apply(kBt709ToBt2020, pc);
  const double y0 = Dot(c2020, {0.2627002, 0.67799807, 0.059301715});
  const double exposed = y0 * d_.colorGradeExposure;
  const double toe = ToeLuminance(exposed);
  double y =
      ApplyShadows(ApplyHighlights(toe, toe / 0.18, d_.colorGradeHighlights), d_.colorGradeShadows);
  const double h = d_.colorGradeHighlights == 1.0f
                       ? 1.0
                       : std::max(static_cast<double>(d_.colorGradeHighlights), kHighlightsMin);
  // The luminance that the roll-off maps to the peak. It goes through the same controls as y: 0.18
  // * 2^9.117787 is 100, and 55555.555 is 100 * 100 / 0.18, the mirrored form in ApplyHighlights.
  double wc = 100.0;
  if (h > 1.0) {
    wc = 0.18 * std::exp2(9.117787 * h);
  } else if (h < 1.0) {
    const double v = std::exp2(9.117787 * (2.0 - h));
    wc = 0.18 * v == 0.0 ? 100.0 : 55555.555 / v;
  }
  wc = ApplyShadows(wc, d_.colorGradeShadows);
  if (d_.colorGradeContrast != 1.0f) {
    y = 0.18 * std::pow(y / 0.18, d_.colorGradeContrast);
    wc = 0.18 * std::pow(wc / 0.18, d_.colorGradeContrast);
  }
  y *= exposed / toe;
  // A clip point below the peak would make m * m - peak * peak negative in the second roll-off.
  const double m = std::max(wc, peak);
  if (d_.rollOff == starbolt::kRollOffReinhard) {
    // This form keeps mid grey and maps m to the peak: y = 0.18 gives 0.18, and at y = m the
    // fraction is 1.
    const double linear = (0.18 * m * m - 0.0324 * peak) * y;
    y = std::min(
        peak * (0.18 * y * y * (peak - 0.18) + linear) / (0.18 * m * m * (peak - 0.18) + linear),
        m);
  } else {
    // Close to y for small values and equal to the peak at y = m. When m equals the peak it
    // returns y unchanged.
    y = y * peak * m / std::sqrt(y * y * (m * m - peak * peak) + m * m * peak * peak);
  }
  c2020 = Scale(c2020, y0 > 0.0 ? y / y0 : 1.0);
  double f = d_.colorGradeSaturation;
  if (d_.colorGradeBlowout != 0.0f) {
    // Chroma fades as luminance nears 100: with a blowout of 0.5 and y0 = 25 the factor is 1 -
    // 0.5.
    f *= 1.0 - Saturate(std::pow(y0 * 0.01, 1.0 - d_.colorGradeBlowout));
  }
  const double hs = d_.colorGradeHighlightSaturation;
  if (hs != 1.0) {
    // For a setting of about 1.02 and y0 = 10, z = 0.9^2 = 0.81 and chroma grows by 1.19; at 0.98
    // it shrinks to 0.81.
    const double z = std::pow(1.0 - Saturate(y0 * 0.01), 100.0 * std::abs(hs - 1.0));
    f *= hs > 1.0 ? 2.0 - z : z;
  }
  return KeepHue(Apply(kBt2020ToBt709, c2020), pc, f);
}

Vec3 ToneMapModel::LuxaraDrtOutput(const Vec3& cs) const {
  const Vec3 rrt =
      ReferenceAcesRrt(PerChannel(cs, [](double v) { return std::clamp(v, kLutMin, kLutMax); }));
  const Vec3 eLut = Curve(rrt, curveKLut_);
  Vec3 l = Lut(cs);
  const double la = Y709Effects(PerChannel(eLut, [](double e) { return std::min(e, 1.0); }));
  const double ll = Y709Effects(l);
  // The shadow lift is undone fully up to la = 0.3 and not at all from 0.4.
  const double w = 1.0 - Smoothstep(Saturate((la - 0.3) * 10.000001));
  if (ll > 0.0 && w > 0.0) {
    l = Scale(l, 1.0 + (UndoShadowLift(ll, la) / ll - 1.0) * w);
  }
  const Vec3 sdr = ReferenceAcesSdrOdt(rrt);
  Vec3 graded{};
  for (int ch = 0; ch < 3; ++ch) {
    // The grading's change in encoded values is moved onto the SDR curve.
    graded[ch] = SrgbDecode(Saturate(l[ch] - eLut[ch] + sdr[ch]));
  }
  const Vec3 sdrLinear = PerChannel(sdr, [](double e) { return SrgbDecode(Saturate(e)); });
  const double y = Y709(PerChannel(cs, [](double x) { return std::max(x, 0.0); }));

  Vec3 r1 = graded;
  if (y > kTangentGrey && d_.highlightColors == 0.0f) {
    r1 = HighlightColours(cs, graded, y);
  }
  double u = 1.0;
  if (y > kTangentGrey) {
    // Above grey the SDR curve flattens; u raises it to its tangent and never lowers it.
    u = std::max(SdrTangent(y) / std::max(SdrGreyLuminance(std::clamp(y, 0.0, kLutMax)), 1e-06),
                 1.0);
  }
  const double ya = Y709(Scale(sdrLinear, u));
  const double yb = Y709(sdrLinear);
  const double yr = Y709(r1);
  // Adds the luminance gained by the extension to that of r1. For ya = 1, yb = 0.6 and yr = 0.5, q
  // is 0.9 / 0.5 = 1.8.
  const double q = ya < yb ? ya / yb : (yr > 0.0 ? (std::max(0.0, ya - yb) + yr) / yr : 0.0);
  const Vec3 r2 = Scale(r1, Saturate(ya) * (q - 1.0) + 1.0);
  Vec3 t = ToneCurve(ClampAp1(KeepHue(r2, r1, 1.0)));
  if (d_.gammaCorrection != 0.0f) {
    const double g = GammaExponent(d_.gammaCorrection);
    t = PerChannel(t, [&](double x) {
      const double v = std::pow(SrgbEncode(std::abs(x)), g);
      return x < 0.0 ? -v : v;
    });
  }
  const double share = d_.vanillaPlusColorShare;
  if (share > 0.0) {
    // Grade is needed here because ToneCurve has applied the controls to t only. The Vanilla+
    // colour is brought to the luminance of t, so share mixes colour alone.
    const Vec3 v = PerChannel(VanillaPlusNits(Grade(cs)), [&](double n) {
      return std::pow(n / 300.0, setup_.outputGamma / 2.4);
    });
    const double yv = Y709(v);
    t = Lerp(t, Scale(v, yv == 0.0 ? 1.0 : Y709(t) / yv), share);
  }
  Vec3 nits = PerChannel(Scale(t, d_.gameWhiteNits), [](double x) { return std::max(x, 0.0); });
  nits = Scale(nits, PeakClampFactor(nits, d_.peakWhiteNits));
  return PerChannel(
      nits, [&](double n) { return std::pow(n / setup_.outputNits, 1.0 / setup_.outputGamma); });
}

Vec3 ToneMapModel::Output(const Vec3& input) const {
  const Vec3 cs = AddOnScene(input);
  if (d_.toneMapType == starbolt::kToneMapLuxaraDrt) {
    return LuxaraDrtOutput(cs);
  }
  // Decoded with outputGamma, 300 nits come back as 300 nits whatever that gamma is. With a gamma
  // of 2.4 every other level is exact too.
  const double encode = std::pow(300.0 / setup_.outputNits, 1.0 / setup_.outputGamma);
  return PerChannel(VanillaPlusNits(Grade(cs)),
                    [&](double n) { return encode * std::pow(n / 300.0, 1.0 / 2.4); });
}

Vec3 ToneMapModel::OutputNits(const Vec3& output) const {
  const Mat3 shortForm = {
      {{0.6274, 0.3293, 0.0433}, {0.0691, 0.9195, 0.0114}, {0.0164, 0.088, 0.8956}}};
  const Vec3 linear =
      PerChannel(output, [&](double x) { return std::pow(std::max(x, 0.0), setup_.outputGamma); });
  return Scale(Apply(shortForm, linear), setup_.outputNits);
}

}  // namespace luxara::tests
