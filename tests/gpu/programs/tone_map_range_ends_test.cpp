// The add-on paths at the ends of their setting ranges and with extreme scene values, through the
// real tone-map pass: under every grade, both roll-offs and each gamma correction, black stays
// black, near-black stays dark, greys keep the order of their tones and their colour, any scene
// value however large (and infinity) comes out at the bright end, and NaN comes out black.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/gpu/kernels/gpu_test_context.h"
#include "tests/gpu/programs/program_bench.h"

namespace luxara::tests {
namespace {

using shaders::ProgramBuild;

constexpr float kFloatMax = std::numeric_limits<float>::max();

// Scene values of the probes: exact black, the float leftovers a black pixel carries through the
// paths, a grey ramp in half stops from 2^-20 to 2^16, and values far beyond any scene.
struct Probes {
  std::vector<float> leftovers = {1e-30f, 1e-12f, 1e-9f};
  std::vector<float> ramp;
  // The frame's exposure doubles them: the two largest become infinite in the pass (a texel
  // that is infinite already reads as NaN through the linear sampler, which interpolates as
  // a + w (b - a)).
  std::vector<float> beyond = {1e6f, 1e10f, 1e19f, 1e25f, 1e30f, 1e38f, 1.7e38f, kFloatMax};
  // Colours whose channels lie far apart, each beside the same colour at the largest half float
  // (where the paths take every larger colour to).
  std::vector<std::array<float, 3>> colours = {
      {1e30f, 0.0f, 0.0f}, {0.0f, 1e30f, 1e30f}, {1e25f, 1e20f, 1e22f}, {kFloatMax, 1.0f, 0.5f}};
  Probes() {
    for (int i = 0; i <= 72; ++i) {
      ramp.push_back(std::exp2(-20.0f + 0.5f * static_cast<float>(i)));
    }
  }
};

// Where the probes sit: every other pixel of every other row, the pixels between them black.
// The game's linear sampler reads a texel's right and lower neighbours too, at weight 0, and an
// infinite neighbour would make the read NaN (0 x infinity).
class ProbeFrame {
 public:
  static constexpr uint32_t kSites = (ProgramBench::kWidth / 2) * (ProgramBench::kHeight / 2);

  uint32_t Add(const std::array<float, 3>& c) {
    const uint32_t site = next_++;
    EXPECT_LT(site, kSites) << "more probes than sites";
    const uint32_t x = 2 * (site % (ProgramBench::kWidth / 2));
    const uint32_t y = 2 * (site / (ProgramBench::kWidth / 2));
    float* texel = &scene_[4 * (y * ProgramBench::kWidth + x)];
    std::copy(c.begin(), c.end(), texel);
    return y * ProgramBench::kWidth + x;
  }
  uint32_t AddGrey(float v) { return Add({v, v, v}); }
  const std::vector<float>& scene() const { return scene_; }

 private:
  uint32_t next_ = 0;
  std::vector<float> scene_ =
      std::vector<float>(ProgramBench::kWidth * ProgramBench::kHeight * 4, 0.0f);
};

// The frame without lens or film effects: the pass tone maps the scene texels times 2 (the game's
// auto-exposure value 1.25 times its exposure scale).
ToneMapConstants PlainFrame() {
  ToneMapConstants c = GameFrameConstants();
  c.exposureScale = 1.6f;
  c.filterOn = c.caOn = c.bloomOn = c.flareOn = c.grainOn = 0.0f;
  c.sCurveStrength = 0.0f;
  c.vignetteRadius = 2.0f;
  c.finalLutStrength = 0.0f;
  return c;
}

using Nits = std::array<double, 3>;

Nits NitsOf(const Rgba& pq) {
  return {PqToNits(pq[0]), PqToNits(pq[1]), PqToNits(pq[2])};
}
double Luminance2020(const Nits& n) {
  return 0.2627002 * n[0] + 0.67799807 * n[1] + 0.059301715 * n[2];
}
double Largest(const Nits& n) {
  return std::max({n[0], n[1], n[2]});
}

// A setting of the table: the grade (exposure, highlights, shadows, contrast, saturation,
// highlight saturation, blowout as the block holds them), the roll-off and the gamma correction.
struct Setting {
  std::string name;
  GradeSettings grade = kNeutralGrade;
  float rollOff = starbolt::kRollOffReinhard;
  float gammaCorrection = 1.0f;
  float peak = 1000.0f;
};

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> table = {
      {"neutral"},
      {"neutral, Velvane, no gamma correction",
       {1, 1, 1, 1, 1, 1, 0},
       starbolt::kRollOffVelvane,
       0},
      {"exposure 0", {0, 1, 1, 1, 1, 1, 0}},
      {"exposure 2", {2, 1, 1, 1, 1, 1, 0}},
      {"highlights 0", {1, 0, 1, 1, 1, 1, 0}},
      {"highlights 2", {1, 2, 1, 1, 1, 1, 0}, starbolt::kRollOffVelvane},
      {"shadows 0", {1, 1, 0, 1, 1, 1, 0}},
      {"shadows 0.04, no gamma correction",
       {1, 1, 0.04f, 1, 1, 1, 0},
       starbolt::kRollOffReinhard,
       0},
      {"shadows 2", {1, 1, 2, 1, 1, 1, 0}},
      {"shadows 2, Velvane, BT.1886", {1, 1, 2, 1, 1, 1, 0}, starbolt::kRollOffVelvane, 2},
      {"contrast 0", {1, 1, 1, 0, 1, 1, 0}},
      {"contrast 0, Velvane, no gamma correction",
       {1, 1, 1, 0, 1, 1, 0},
       starbolt::kRollOffVelvane,
       0},
      {"contrast 0.02", {1, 1, 1, 0.02f, 1, 1, 0}},
      {"contrast 2", {1, 1, 1, 2, 1, 1, 0}},
      // Shadows below 50 with any contrast but 50: the glowing shadows under Reinhard.
      {"shadows 0, contrast 0.5", {1, 1, 0, 0.5f, 1, 1, 0}},
      {"shadows 0, contrast 1.2", {1, 1, 0, 1.2f, 1, 1, 0}},
      {"shadows 0, contrast 1.2, Velvane", {1, 1, 0, 1.2f, 1, 1, 0}, starbolt::kRollOffVelvane},
      {"shadows 0.4, contrast 2", {1, 1, 0.4f, 2, 1, 1, 0}},
      {"shadows 0.8, contrast 1.2, no gamma correction",
       {1, 1, 0.8f, 1.2f, 1, 1, 0},
       starbolt::kRollOffReinhard,
       0},
      {"shadows 2, contrast 0", {1, 1, 2, 0, 1, 1, 0}},
      {"saturation 0, highlight saturation 2, blowout 1", {1, 1, 1, 1, 0, 2, 1}},
      {"saturation 2, highlight saturation 0", {1, 1, 1, 1, 2, 0, 0}},
      {"every grade at its low end", {0.02f, 0, 0, 0, 0, 0, 1}},
      {"every grade at its high end", {2, 2, 2, 2, 2, 2, 1}, starbolt::kRollOffVelvane, 2},
      {"every grade at its high end, Reinhard, 48 nits",
       {2, 2, 2, 2, 2, 2, 1},
       starbolt::kRollOffReinhard,
       1,
       48.0f},
      {"contrast 0, shadows 0, 4000 nits",
       {1, 1, 0, 0, 1, 1, 0},
       starbolt::kRollOffReinhard,
       2,
       4000},
  };
  return table;
}

// Whether a setting leaves the colour of a grey as the neutral grade gives it: on LuxaraDRT the
// grade moves luminance only, except the chroma settings and, through its per-channel curve, the
// gamma correction (whose sRGB toe and power parts treat a tint differently).
bool KeepsGreyColour(const Setting& s) {
  return s.gammaCorrection == 0.0f && s.grade[4] == 1.0f && s.grade[5] == 1.0f &&
         s.grade[6] == 0.0f;
}

starbolt::ShaderInjectData InjectionOf(const Setting& s, float toneMapper) {
  starbolt::ShaderInjectData d = InjectionWith(toneMapper, s.peak, s.grade);
  d.rollOff = s.rollOff;
  d.gammaCorrection = s.gammaCorrection;
  return d;
}

class ToneMapRangeEnds : public ::testing::Test {
 protected:
  ToneMapRangeEnds() : bench_(GpuContext()) {
    // The ungraded look: a grey's colour is the look's own.
    MiscConstants lut;
    lut.lutPeakParam = 1.25f;
    gameLut_ = bench_.BuildLut(ProgramBuild::kLuxara, "LutBaseProgram", lut);
    black_ = frame_.AddGrey(0.0f);
    for (float v : probes_.leftovers) {
      leftovers_.push_back(frame_.AddGrey(v));
    }
    for (float v : probes_.ramp) {
      ramp_.push_back(frame_.AddGrey(v));
    }
    for (float v : probes_.beyond) {
      beyond_.push_back(frame_.AddGrey(v));
    }
    nan_ = frame_.AddGrey(std::numeric_limits<float>::quiet_NaN());
    for (const auto& c : probes_.colours) {
      // Half the largest half float: the frame's exposure doubles it.
      const float scale = 32752.0f / std::max({c[0], c[1], c[2]});
      colours_.push_back({frame_.Add(c),
                          frame_.AddGrey(0.0f) /* a black gap keeps the pair apart */,
                          frame_.Add({c[0] * scale, c[1] * scale, c[2] * scale})});
    }
    bench_.Fill(bench_.scene(), frame_.scene());
  }

  Image Run(const starbolt::ShaderInjectData& injection) {
    return bench_.RunToneMap(ProgramBuild::kLuxara, gameLut_, PlainFrame(), injection).withoutUi;
  }

  ProgramBench bench_;
  sim::gpu::Texture gameLut_;
  Probes probes_;
  ProbeFrame frame_;
  uint32_t black_ = 0;
  uint32_t nan_ = 0;
  std::vector<uint32_t> leftovers_, ramp_, beyond_;
  struct ColourPair {
    uint32_t extreme, gap, bounded;
  };
  std::vector<ColourPair> colours_;
};

TEST_F(ToneMapRangeEnds, EverySettingKeepsBlackDarkTonesInOrderAndHighlightsBright) {
  for (const float toneMapper : {starbolt::kToneMapVanillaPlus, starbolt::kToneMapLuxaraDrt}) {
    for (const Setting& s : Settings()) {
      const std::string name =
          std::string(toneMapper == starbolt::kToneMapLuxaraDrt ? "LuxaraDRT, " : "Vanilla+, ") +
          s.name;
      const Image out = Run(InjectionOf(s, toneMapper));
      int invalid = 0;
      for (const Rgba& texel : out.texels) {
        for (int c = 0; c < 3; ++c) {
          invalid += !(texel[c] >= 0.0f && texel[c] <= 1.0f);
        }
      }
      EXPECT_EQ(invalid, 0) << name << ": channels outside the PQ signal range (or NaN)";

      // Black, its float leftovers and NaN below 0.01 nit in every channel.
      std::vector<std::pair<std::string, uint32_t>> dark = {{"black", black_}, {"NaN", nan_}};
      for (size_t i = 0; i < leftovers_.size(); ++i) {
        dark.push_back({"grey " + std::to_string(probes_.leftovers[i]), leftovers_[i]});
      }
      for (const auto& [what, at] : dark) {
        EXPECT_LT(Largest(NitsOf(out.texels[at])), 0.01) << name << ": " << what;
      }

      // The ramp keeps the order of its tones (luminance may dip by rounding only), from the
      // leftovers up to where the peak clamp holds the largest channel at the peak: there the
      // look's tint of a grey, which the saturation settings double, sets the luminance.
      double previous = 0.0;
      std::vector<uint32_t> rising = leftovers_;
      rising.insert(rising.end(), ramp_.begin(), ramp_.end());
      for (size_t i = 0; i < rising.size(); ++i) {
        const Nits n = NitsOf(out.texels[rising[i]]);
        if (Largest(n) >= s.peak * 0.999) {
          break;
        }
        const double y = Luminance2020(n);
        EXPECT_GE(y, previous * (1.0 - 1e-3) - 1e-6) << name << ": grey step " << i;
        previous = std::max(previous, y);
      }

      // Everything beyond the scene range is at least as bright as the top of the ramp.
      const double top = Luminance2020(NitsOf(out.texels[ramp_.back()]));
      for (size_t i = 0; i < beyond_.size(); ++i) {
        EXPECT_GE(Luminance2020(NitsOf(out.texels[beyond_[i]])), top * (1.0 - 1e-3))
            << name << ": grey " << probes_.beyond[i];
      }
      // A colour beyond it looks as it does at the largest half float, hue included.
      for (size_t i = 0; i < colours_.size(); ++i) {
        const Nits extreme = NitsOf(out.texels[colours_[i].extreme]);
        const Nits bounded = NitsOf(out.texels[colours_[i].bounded]);
        for (int c = 0; c < 3; ++c) {
          EXPECT_NEAR(extreme[c], bounded[c], 1e-3 * Largest(bounded) + 1e-4)
              << name << ": colour " << i << ", channel " << c;
        }
      }
      // The peak holds.
      for (const Rgba& texel : out.texels) {
        EXPECT_LE(Largest(NitsOf(texel)), s.peak * 1.0005) << name;
      }
    }
  }
}

TEST_F(ToneMapRangeEnds, LuxaraDrtGreysKeepTheirColourUnderEveryGrade) {
  // LuxaraDRT takes a pixel's colour from its ungraded SDR picture and grades its luminance: a
  // grey keeps the colour the neutral grade gives it (channel ratios within 1%), however far the
  // grade moves it, and one the neutral grade leaves black stays black.
  for (const Setting& s : Settings()) {
    if (!KeepsGreyColour(s)) {
      continue;
    }
    Setting reference = s;
    reference.grade = kNeutralGrade;
    const Image base = Run(InjectionOf(reference, starbolt::kToneMapLuxaraDrt));
    const Image out = Run(InjectionOf(s, starbolt::kToneMapLuxaraDrt));
    std::vector<uint32_t> greys = leftovers_;
    greys.insert(greys.end(), ramp_.begin(), ramp_.end());
    greys.push_back(black_);
    for (size_t i = 0; i < greys.size(); ++i) {
      const Nits b = NitsOf(base.texels[greys[i]]);
      const Nits o = NitsOf(out.texels[greys[i]]);
      if (Largest(b) < 1e-7) {
        EXPECT_LT(Largest(o), 0.01) << s.name << ": grey " << i << " is black ungraded";
        continue;
      }
      if (Largest(b) < 1e-4 || Largest(o) < 1e-4 || Largest(o) >= s.peak * 0.999) {
        continue;  // too dark for a stable colour, or flattened onto the peak
      }
      for (int c : {0, 2}) {
        EXPECT_NEAR(o[c] / o[1], b[c] / b[1], 0.01 * b[c] / b[1])
            << s.name << ": grey " << i << " (" << Largest(b) << " nits ungraded), channel " << c;
      }
    }
  }
}

}  // namespace
}  // namespace luxara::tests
