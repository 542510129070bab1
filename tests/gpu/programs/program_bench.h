// A small frame of the simulated game on the GPU: the game's textures and constant blocks, and
// runners for the LUT builders, the lens-effects pass and the tone-map pass, in our build or the
// game's own (vanilla) build of the same sources.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "addon/injection.h"
#include "shaders/embedded.h"
#include "sim/game/constant_blocks.h"
#include "sim/gpu/compute.h"
#include "tests/support/default_blocks.h"

namespace luxara::tests {

// The game's constant blocks, as the simulated game fills them.
using ToneMapConstants = sim::game::ToneMapCB;
using MiscConstants = sim::game::MiscCB;

using Rgba = std::array<float, 4>;

// A readback of an RGBA32F texture, texels x fastest.
struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  std::vector<Rgba> texels;
  const Rgba& At(uint32_t x, uint32_t y, uint32_t z = 0) const {
    return texels[(static_cast<size_t>(z) * height + y) * width + x];
  }
};

// How many of the first `channels` channels of the two images' texels differ in their bits.
inline int BitDifferences(const Image& a, const Image& b, int channels) {
  int differences = 0;
  for (size_t i = 0; i < a.texels.size(); ++i) {
    for (int c = 0; c < channels; ++c) {
      differences +=
          std::bit_cast<uint32_t>(a.texels[i][c]) != std::bit_cast<uint32_t>(b.texels[i][c]);
    }
  }
  return differences;
}

// Tone-map pass results: u0 (with UI) and u1 (without, when the pass writes it).
struct ToneMapOutput {
  Image withUi;
  Image withoutUi;
};

// 32 x 32 x 32 grading LUT texels (RGBA32F) from a function of the texel's 0..1 coordinate.
template <class F>
std::vector<float> MakeGradingLut(F colourOf) {
  std::vector<float> texels;
  for (int z = 0; z < 32; ++z) {
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const Rgba c = colourOf(x / 31.0f, y / 31.0f, z / 31.0f);
        texels.insert(texels.end(), c.begin(), c.end());
      }
    }
  }
  return texels;
}

// The grade as the block holds it: exposure, highlights, shadows, contrast, saturation, highlight
// saturation, blowout.
using GradeSettings = std::array<float, 7>;
inline constexpr GradeSettings kNeutralGrade = {1, 1, 1, 1, 1, 1, 0};

// The defaults with another tone mapper, peak (the game-brightness solve redone for it) and grade.
starbolt::ShaderInjectData InjectionWith(float toneMapper, float peak, const GradeSettings& grade);

// The tone-map constants of a plausible HDR frame of the bench's size, every effect on.
ToneMapConstants GameFrameConstants();

class ProgramBench {
 public:
  static constexpr uint32_t kWidth = 32;
  static constexpr uint32_t kHeight = 16;

  explicit ProgramBench(sim::gpu::ComputeContext& gpu);
  ~ProgramBench();
  ProgramBench(const ProgramBench&) = delete;
  ProgramBench& operator=(const ProgramBench&) = delete;

  sim::gpu::ComputeContext& gpu() { return gpu_; }

  // A 32^3 grading LUT; the returned texture stays owned by the bench.
  sim::gpu::Texture AddGradingLut(std::span<const float> rgbaTexels);
  // Replaces a bench texture's contents (same size and format).
  void Fill(sim::gpu::Texture texture, std::span<const float> rgbaTexels);
  sim::gpu::Texture scene() const { return scene_; }
  sim::gpu::Texture grainNoise() const { return grain_; }
  sim::gpu::Texture ui() const { return ui_; }
  sim::gpu::Texture finalLut() const { return finalLut_; }

  // Runs a LUT builder ("LutBaseProgram", "LutBlend1Program", ...) into a new GameLut texture of
  // `format`, reading `gradingLuts` at t5 onwards.
  sim::gpu::Texture BuildLut(shaders::ProgramBuild build, std::string_view program,
                             const MiscConstants& constants,
                             std::span<const sim::gpu::Texture> gradingLuts = {},
                             sim::gpu::Format format = sim::gpu::Format::kR32G32B32A32Float);
  Image Read(sim::gpu::Texture texture);

  // Runs the lens-effects pass; `injection` is ignored by the vanilla build.
  Image RunLensEffects(shaders::ProgramBuild build, const ToneMapConstants& constants,
                       const starbolt::ShaderInjectData& injection);
  // Runs the tone-map pass over the bench's frame with `gameLut` at t5.
  ToneMapOutput RunToneMap(shaders::ProgramBuild build, sim::gpu::Texture gameLut,
                           const ToneMapConstants& constants,
                           const starbolt::ShaderInjectData& injection);
  // The same with another build of the tone-map program (for example a test kernel).
  ToneMapOutput RunToneMap(sim::gpu::Program program, sim::gpu::Texture gameLut,
                           const ToneMapConstants& constants,
                           const starbolt::ShaderInjectData& injection);

 private:
  sim::gpu::Program ProgramOf(shaders::ProgramBuild build, std::string_view name);
  std::vector<sim::gpu::BoundResource> FrameResources() const;
  sim::gpu::Buffer ConstantBuffer(std::span<const std::byte> bytes);

  sim::gpu::ComputeContext& gpu_;
  sim::gpu::Texture scene_, bloom_, flare_, ghost_, flareNoise_, grain_, ui_, finalLut_;
  sim::gpu::Buffer exposure_;
  sim::gpu::Sampler point_, linear_, wrap_;
  std::vector<sim::gpu::Texture> textures_;
  std::vector<sim::gpu::Buffer> buffers_;
};

// PQ signal to nits (SMPTE ST 2084), in double.
double PqToNits(double signal);

}  // namespace luxara::tests
