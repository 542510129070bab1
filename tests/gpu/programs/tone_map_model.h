// The add-on paths of the tone-map pass (Vanilla+ and LuxaraDRT) in double precision, written
// from their definitions independently of the HLSL, together with the GameLut a LUT builder makes
// from one affine grading LUT, so that the pass's results can be checked on any colour.
#pragma once

#include <array>

#include "addon/injection.h"
#include "tests/gpu/kernels/aces_reference.h"

namespace luxara::tests {

// The affine grading LUT the model's GameLut blends: out = matrix x n + offset. Neutral unless a
// test gives one: a setup that blends no grading must still hold numbers here, since the blend
// multiplies them by its weight of 0.
struct AffineGrading {
  Mat3 matrix = {{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  Vec3 offset = {0.0, 0.0, 0.0};
};

struct ToneMapModelSetup {
  starbolt::ShaderInjectData injection;
  double lutScale = 1.25;      // k of the LUT builder
  double gradingWeight = 0.5;  // the builder's weight of the grading LUT
  AffineGrading grading;
  double outputGamma = 2.4;
  double outputNits = 300.0;
};

class ToneMapModel {
 public:
  explicit ToneMapModel(const ToneMapModelSetup& setup);

  // The add-on path's result for scene-linear cs, in the game's output encoding.
  Vec3 Output(const Vec3& cs) const;
  // Linear BT.2020 light of an output value, in nits, as the pass's HDR encode takes it (with the
  // encoder's rounded matrix).
  Vec3 OutputNits(const Vec3& output) const;

  // GameLut's texel (i, j, l) as the builder stores it (RGB, divided by k).
  Vec3 LutTexel(int i, int j, int l) const;

 private:
  Vec3 Lut(const Vec3& c) const;
  Vec3 Curve(const Vec3& rrt, double curveK) const;
  Vec3 Grade(const Vec3& c) const;
  Vec3 VanillaPlusNits(const Vec3& c) const;
  Vec3 LuxaraDrtOutput(const Vec3& cs) const;
  Vec3 HighlightColours(const Vec3& cs, const Vec3& graded, double y) const;
  Vec3 ToneCurve(const Vec3& pc) const;

  ToneMapModelSetup setup_;
  const starbolt::ShaderInjectData& d_;
  double curveKLut_;
  double curveKGame_;
  double curveKUser_;
  double gameWhite_;
  double userWhite_;
};

}  // namespace luxara::tests
