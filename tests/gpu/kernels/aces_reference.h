// The game's variant of the ACES reference rendering transform, its SDR output transform and the
// game's HDR curve in double precision, written from their definitions independently of the HLSL,
// to check the GPU versions on coloured inputs where no published values exist (no D65-to-D60
// adaptation, red modifier scale 0.27).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace luxara::tests {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Computes reference colours in two stages. ReferenceAcesRrt takes linear BT.709 through XYZ and
// AP0, applies glow and the red modifier, and puts the AP1 channels through a tone curve. Its
// result then goes to either ReferenceAcesSdrOdt or ReferenceGameHdrCurve, which apply their own
// curve, the surround correction, the BT.709 matrix and the display encoding. Matrices are stored
// by rows and multiply column vectors, so nested Apply calls read from the inside out.
inline Vec3 Apply(const Mat3& m, const Vec3& v) {
  Vec3 out{};
  for (int r = 0; r < 3; ++r) {
    out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
  }
  return out;
}

// Takes a linear value and returns the log10 of the curve, so the caller has to raise 10 to it.
// The curve is two quadratic splines over log10(x) that meet near 0.6812, which is 4.8 in linear
// terms.
inline double RrtSplineLog10(double x) {
  static constexpr double kLow[6] = {-4.0, -4.0, -3.1573765, -0.48525, 1.8477324, 1.8477324};
  static constexpr double kHigh[6] = {-0.71854824, 2.0810306, 3.6681242, 4.0, 4.0, 4.0};
  // The floor is 2^-15; it keeps the logarithm finite for zero and negative input.
  const double logx = std::log10(std::max(x, 3.0517578e-05));
  const auto segment = [](const double* c, double knot) {
    // A piece reads c[j] to c[j + 2], so with six coefficients j may not exceed 3.
    const int j = std::clamp(static_cast<int>(knot), 0, 3);
    const double t = knot - j;
    // At t = 0 this is the mean of c[j] and c[j + 1], at t = 1 the mean of the next pair, so
    // neighbouring pieces join without a jump.
    return t * t * (0.5 * c[j] - c[j + 1] + 0.5 * c[j + 2]) + t * (c[j + 1] - c[j]) +
           0.5 * (c[j] + c[j + 1]);
  };
  if (logx <= -5.2601776) {
    return -4.0;
  }
  if (logx < -0.7447275) {
    // Scales the segment's width in log10 to knots 0 to 3.
    return segment(kLow, 3.0 * (logx + 5.2601776) / 4.5154501);
  }
  if (logx < 4.6738124) {
    return segment(kHigh, 3.0 * (logx + 0.7447275) / 5.4185399);
  }
  return 4.0;
}

inline Vec3 ReferenceAcesRrt(const Vec3& bt709) {
  const Mat3 toXyz = {{{0.41239083, 0.3575844, 0.18048075},
                       {0.21263903, 0.7151688, 0.0721923},
                       {0.01933082, 0.11919475, 0.95053196}}};
  const Mat3 xyzToAp0 = {
      {{1.0498108, 0.0, -9.7485e-05}, {-0.49590304, 1.3733131, 0.09824005}, {0.0, 0.0, 0.991252}}};
  const Mat3 ap0ToAp1 = {{{1.4514393, -0.23651075, -0.21492857},
                          {-0.07655377, 1.1762297, -0.09967592},
                          {0.008316148, -0.0060324497, 0.9977163}}};
  // Each row sums to 1, so greys pass unchanged while colours move slightly towards grey.
  const Mat3 saturation = {{{0.97088915, 0.026963284, 0.002147582},
                            {0.010889155, 0.9869633, 0.002147582},
                            {0.010889155, 0.026963284, 0.96214753}}};
  Vec3 a = Apply(xyzToAp0, Apply(toXyz, bt709));
  const double hi = std::max({a[0], a[1], a[2]});
  const double lo = std::min({a[0], a[1], a[2]});
  // Saturation, 0 for greys. The floors prevent a division by zero and keep the value small near
  // black.
  const double s = (std::max(hi, 1e-10) - std::max(lo, 1e-10)) / std::max(hi, 0.01);
  // Brightness with a share for colourfulness. The sum under the root is half the sum of the
  // squared channel differences: zero for a grey, whose result is the plain mean.
  const double yc =
      (a[0] + a[1] + a[2] +
       1.75 * std::sqrt(a[2] * (a[2] - a[1]) + a[1] * (a[1] - a[0]) + a[0] * (a[0] - a[2]))) /
      3.0;
  // An S-shaped ramp over saturation: the gain is 0 at s = 0, 0.025 at 0.4 and 0.05 from 0.8
  // upwards.
  const double x = (s - 0.4) * 5.0;
  const double t = std::max(1.0 - std::abs(x) / 2.0, 0.0);
  const double gain = 0.025 * (1.0 + (x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0) * (1.0 - t * t));
  // Glow acts on dark colours only. It is full up to 0.0533, fades out to zero at 0.16, and is
  // half the gain at 0.08.
  const double glow = yc <= 0.053333335 ? gain : yc >= 0.16 ? 0.0 : gain * (0.08 / yc - 0.5);
  for (double& c : a) {
    c *= 1.0 + glow;
  }
  double hue = 0.0;
  // A grey has no hue, so it stays at 0; its saturation of 0 cancels the red modifier anyway.
  if (!(a[0] == a[1] && a[1] == a[2])) {
    hue = std::atan2(std::sqrt(3.0) * (a[1] - a[2]), 2.0 * a[0] - a[1] - a[2]) * 180.0 / M_PI;
  }
  double weight = 0.0;
  // A cubic B-spline bump around red, made of four pieces 33.75 degrees wide. Pure red at hue 0
  // gives u = 2 and f = 0, so its weight is the peak, 4/6.
  if (hue > -67.5 && hue < 67.5) {
    const double u = (hue + 67.5) / 33.75;
    const int j = static_cast<int>(u);
    const double f = u - j;
    weight = j == 0   ? f * f * f / 6.0
             : j == 1 ? (-3.0 * f * f * f + 3.0 * f * f + 3.0 * f + 1.0) / 6.0
             : j == 2 ? (3.0 * f * f * f - 6.0 * f * f + 4.0) / 6.0
                      : (-f * f * f + 3.0 * f * f - 3.0 * f + 1.0) / 6.0;
  }
  // Pulls red towards 0.03 in proportion to hue weight and saturation.
  a[0] += weight * s * 0.27 * (0.03 - a[0]);
  // Negative channels are removed here and again after the AP1 matrix, whose negative entries can
  // produce new ones.
  for (double& c : a) {
    c = std::clamp(c, 0.0, 65535.0);
  }
  Vec3 p = Apply(ap0ToAp1, a);
  for (double& c : p) {
    c = std::clamp(c, 0.0, 65535.0);
  }
  Vec3 q = Apply(saturation, p);
  for (double& c : q) {
    c = std::pow(10.0, RrtSplineLog10(c));
  }
  return q;
}

inline const Mat3 kAp1ToXyz = {{{0.66245425, 0.13400419, 0.15618771},
                                {0.27222875, 0.6740816, 0.05368952},
                                {-0.005574661, 0.004060729, 1.0103391}}};
// The inverse of kAp1ToXyz up to rounding; change the two together.
inline const Mat3 kXyzToAp1 = {{{1.6410234, -0.32480335, -0.23642471},
                                {-0.6636631, 1.6153321, 0.016756369},
                                {0.011721911, -0.00828444, 0.98839486}}};
// AP1 white is not BT.709 white and nothing adapts it here: (1, 1, 1) in AP1 comes out near (1.05,
// 0.99, 0.92).
inline const Mat3 kXyzToBt709 = {{{3.2409697, -1.5373831, -0.4986107},
                                  {-0.96924347, 1.8759671, 0.04155506},
                                  {0.05563005, -0.2039769, 1.0569717}}};

// Changes luminance only: the chromaticity x, y is kept and XYZ is rebuilt around the new Y. The
// power lifts values below 1, so 0.1 becomes about 0.1045. Black stays black, as the two 1e-10
// floors avoid dividing by zero.
inline Vec3 DarkToDim(const Vec3& xyz) {
  const double dimY = std::pow(std::clamp(xyz[1], 0.0, 65535.0), 0.9811);
  double sum = xyz[0] + xyz[1] + xyz[2];
  sum = sum == 0.0 ? 1e-10 : sum;
  const double x = xyz[0] / sum;
  const double y = std::max(xyz[1] / sum, 1e-10);
  return {x * dimY / y, dimY, (1.0 - x - y) * dimY / y};
}

// The sRGB curve. Both branches give about 0.0393 at the threshold, and the straight part near
// zero keeps negative input away from the power.
inline double MonCurve(double x) {
  return x >= 0.0030399328 ? 1.055 * std::pow(x, 1.0 / 2.4) - 0.055 : 12.92321 * x;
}

inline double OdtSplineLog10(double x) {
  static constexpr double kLow[10] = {-1.69897, -1.69897, -1.4779,    -1.2291,    -0.8648,
                                      -0.448,   0.00518,  0.45110804, 0.91137445, 0.91137445};
  static constexpr double kHigh[10] = {0.5154387, 0.84704375, 1.1358,    1.3802,    1.5197,
                                       1.5985,    1.6467,     1.6746092, 1.6878734, 1.6878734};
  const double logx = std::log10(std::max(x, 3.0517578e-05));
  const auto segment = [](const double* c, double knot) {
    // The same spline as in the RRT, but ten coefficients allow j up to 7.
    const int j = std::clamp(static_cast<int>(knot), 0, 7);
    const double t = knot - j;
    return t * t * (0.5 * c[j] - c[j + 1] + 0.5 * c[j + 2]) + t * (c[j + 1] - c[j]) +
           0.5 * (c[j] + c[j + 1]);
  };
  // The branches test log10 while the knots are scaled from log2. The constants fit together: at
  // the lower limit the first knot expression is 0, and at 0.6812413 it reaches 7.
  const double log2x = std::log2(std::max(x, 3.0517578e-05));
  if (logx <= -2.5406234) {
    return -1.6989701;
  }
  if (logx < 0.6812413) {
    return segment(kLow, log2x * 0.6540343 + 5.519898);
  }
  if (logx < 3.002477) {
    return segment(kHigh, log2x * 0.90779674 - 2.0543752);
  }
  // Beyond the last knot the curve goes on as a line that starts near 1.6812, or 48 in linear
  // terms.
  return 0.0120412 * log2x + 1.5611422;
}

inline Vec3 ReferenceAcesSdrOdt(const Vec3& rrt) {
  const Mat3 odtSaturation = {{{0.949056, 0.04718572, 0.0037582659},
                               {0.01905601, 0.9771857, 0.003758266},
                               {0.01905601, 0.04718572, 0.93375826}}};
  Vec3 v{};
  for (int c = 0; c < 3; ++c) {
    // Maps the curve's range from 0.02 to 48 onto 0 to 1: (48 - 0.02) / 47.98 = 1.
    v[c] = (std::pow(10.0, OdtSplineLog10(rrt[c])) - 0.02) / 47.98;
  }
  const Vec3 ap1 = Apply(odtSaturation, Apply(kXyzToAp1, DarkToDim(Apply(kAp1ToXyz, v))));
  Vec3 out = Apply(kXyzToBt709, Apply(kAp1ToXyz, ap1));
  for (double& c : out) {
    // Clamped before encoding, so colours outside BT.709 are clipped channel by channel.
    c = MonCurve(std::clamp(c, 0.0, 1.0));
  }
  return out;
}

// The game's HDR curve of an RRT result for the curve's K, toe a and divisor b, encoded.
inline Vec3 ReferenceGameHdrCurve(const Vec3& rrt, double curveK, double toe, double nitsScale) {
  Vec3 g{};
  for (int c = 0; c < 3; ++c) {
    const double x = rrt[c];
    // The toe term matters only near black: as x approaches 0 the numerator tends to toe and the
    // denominator to 1, leaving toe / nitsScale.
    g[c] = (6.28 * x + toe * toe / (6.28 * x + toe)) / (curveK * std::pow(x, 0.82846683) + 1.0) /
           nitsScale;
  }
  // Unlike the SDR path, there is no saturation matrix between the surround correction and BT.709.
  Vec3 out = Apply(kXyzToBt709, DarkToDim(Apply(kAp1ToXyz, g)));
  for (double& c : out) {
    // The upper limit is 65535 and not 1, so highlights above 1 survive into the encoded result.
    c = MonCurve(std::clamp(c, 0.0, 65535.0));
  }
  return out;
}

}  // namespace luxara::tests
