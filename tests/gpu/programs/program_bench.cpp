/*
 * Puts a small synthetic game frame on the GPU and runs the LUT builders, the lens-effects pass
 * and the tone-map pass over it. The constructor fills the input textures, the exposure buffer and
 * the samplers. Each run then makes new outputs and a new constant buffer, offers the program the
 * bench's resources, drops those its layout does not declare, dispatches, and either reads the
 * result back or returns the texture. Textures and buffers made along the way are kept in two
 * lists until the destructor frees them, while programs are cached for the whole process. The
 * context must outlive the bench.
 */
#include "tests/gpu/programs/program_bench.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace luxara::tests {
namespace {

using sim::gpu::BindingOf;
using sim::gpu::BoundResource;
using sim::gpu::RegisterClass;

// Edge of the grading LUTs and of the built LUTs. It has to agree with the literal 32 in
// MakeGradingLut and with the group counts in BuildLut.
constexpr uint32_t kLutSize = 32;

// Views the value's own bytes without copying, so the value must outlive the span. The callers
// here upload or copy the bytes while the value is still alive.
template <class T>
std::span<const std::byte> BytesOf(const T& value) {
  return std::as_bytes(std::span<const T>(&value, 1));
}

// The caller must add the handle to textures_, since nothing else would destroy it. The format is
// the one Read accepts.
sim::gpu::Texture MakeTexture2D(sim::gpu::ComputeContext& gpu, uint32_t width, uint32_t height) {
  sim::gpu::TextureDesc desc;
  desc.dimension = sim::gpu::TextureDimension::k2D;
  desc.format = sim::gpu::Format::kR32G32B32A32Float;
  desc.extent = {width, height, 1};
  return gpu.CreateTexture(desc);
}

// RGBA texels of a 2D image from a function of the pixel.
template <class F>
std::vector<float> MakeImage(uint32_t width, uint32_t height, F colourOf) {
  std::vector<float> texels;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Texels go in row by row with x fastest, the order Image::At indexes on readback.
      const Rgba c = colourOf(x, y);
      texels.insert(texels.end(), c.begin(), c.end());
    }
  }
  return texels;
}

// An HDR test scene: brightness rising in log steps from left to right (about 2^-9 to 2^6),
// hue turning from row to row, the first row neutral.
Rgba SceneColour(uint32_t x, uint32_t y) {
  // The divisor is the frame width less one, so column 0 gets 2^-9 and column 31 gets 2^6 = 64,
  // with 15/31 or about half a stop per column. Another kWidth would shift the range.
  const float level = std::exp2(-9.0f + 15.0f * static_cast<float>(x) / 31.0f);
  if (y == 0) {
    return {level, level, level, 1.0f};
  }
  // One full turn is spread over the 16 rows of the frame, 22.5 degrees per row.
  const float hue = 6.2831855f * static_cast<float>(y) / 16.0f;
  // Repeats every four rows as 0.3, 0.5, 0.7, 0.9, so neighbouring rows differ in saturation as
  // well as in hue.
  const float saturation = 0.3f + 0.6f * static_cast<float>(y % 4) / 3.0f;
  const auto channel = [&](float offset) {
    // Dividing by 1 + saturation caps each channel at the column's level, and a saturation below 1
    // keeps it positive. At 0.9 the lowest possible value is 0.1 / 1.9, about 0.05 of the level.
    return level * (1.0f + saturation * std::cos(hue + offset)) / (1.0f + saturation);
  };
  return {channel(0.0f), channel(-2.0943952f), channel(2.0943952f), 1.0f};
}

Rgba BloomColour(uint32_t x, uint32_t y) {
  const float v = 0.02f + 0.03f * std::sin(0.4f * x) * std::cos(0.7f * y);
  return {v, v * 0.9f, v * 1.1f, 1.0f};
}

Rgba GhostColour(uint32_t x, uint32_t y) {
  return {0.2f + 0.6f * (x % 5) / 4.0f, 0.1f + 0.7f * (y % 3) / 2.0f, 0.5f, 1.0f};
}

// Noise computed from the pixel position rather than drawn at random, so every bench gets the same
// texels and images can be compared bit for bit. Pixel (2, 1) gives red 17 % 11 = 6, so 0.6, and
// green 21 % 13 = 8, so 8/12. Both channels stay within 0..1.
Rgba NoiseColour(uint32_t x, uint32_t y) {
  return {static_cast<float>((x * 7 + y * 3) % 11) / 10.0f,
          static_cast<float>((x * 5 + y * 11) % 13) / 12.0f, 0.5f, 1.0f};
}

// Grey noise from 0.3 to 0.7, as repeatable as the flare noise.
Rgba GrainColour(uint32_t x, uint32_t y) {
  const float v = 0.3f + 0.4f * static_cast<float>((x * 13 + y * 7) % 17) / 16.0f;
  return {v, v, v, 1.0f};
}

// Premultiplied UI: a half-transparent panel in the middle of the frame.
Rgba UiColour(uint32_t x, uint32_t y) {
  // The panel covers columns 8 to 23 and rows 4 to 11, a quarter of the frame. The rest has zero
  // colour and zero alpha, so one frame holds pixels with and without UI.
  if (x < 8 || x >= 24 || y < 4 || y >= 12) {
    return {0.0f, 0.0f, 0.0f, 0.0f};
  }
  const float alpha = 0.6f;
  // Colour is already multiplied by alpha: the stored texel is (0.3, 0.24, 0.12, 0.6).
  return {0.5f * alpha, 0.4f * alpha, 0.2f * alpha, alpha};
}

// Binds only what the program declares: the bench offers every frame resource to every pass.
void DropUndeclaredResources(sim::gpu::ComputeContext& gpu, sim::gpu::Dispatch& dispatch) {
  const sim::gpu::ProgramLayout& layout = gpu.LayoutOf(dispatch.program);
  // Works on the finished list, so the program must be set and all resources added before the
  // call. It only removes: a binding the program declares but the bench does not offer stays
  // unbound.
  std::erase_if(dispatch.resources, [&](const BoundResource& bound) {
    return std::none_of(
        layout.bindings.begin(), layout.bindings.end(),
        [&](const sim::gpu::ProgramBinding& b) { return b.binding == bound.binding; });
  });
}

}  // namespace

starbolt::ShaderInjectData InjectionWith(float toneMapper, float peak, const GradeSettings& grade) {
  starbolt::ShaderInjectData d = DefaultInjection();
  d.toneMapType = toneMapper;
  d.peakWhiteNits = peak;
  // The game's peak input and the highlight extension depend on the peak, so they are solved again
  // here. Changing peakWhiteNits alone would leave them matching the default peak. The game white
  // stays at its default.
  const starbolt::GamePeakSolution solved = starbolt::SolveGamePeak(d.gameWhiteNits, peak);
  d.gamePeakInput = solved.game_peak_input;
  d.highlightExtension = solved.highlight_extension;
  d.colorGradeExposure = grade[0];
  d.colorGradeHighlights = grade[1];
  d.colorGradeShadows = grade[2];
  d.colorGradeContrast = grade[3];
  d.colorGradeSaturation = grade[4];
  d.colorGradeHighlightSaturation = grade[5];
  d.colorGradeBlowout = grade[6];
  return d;
}

ToneMapConstants GameFrameConstants() {
  return PlausibleFrameConstants(ProgramBench::kWidth, ProgramBench::kHeight);
}

ProgramBench::ProgramBench(sim::gpu::ComputeContext& gpu) : gpu_(gpu) {
  // Creates, registers and fills one frame-sized texture. The members hold copies of handles that
  // textures_ also holds, and the destructor frees them through the list alone, so each is
  // destroyed once.
  const auto image = [&](auto colourOf) {
    const sim::gpu::Texture texture = MakeTexture2D(gpu_, kWidth, kHeight);
    textures_.push_back(texture);
    Fill(texture, MakeImage(kWidth, kHeight, colourOf));
    return texture;
  };
  scene_ = image(SceneColour);
  bloom_ = image(BloomColour);
  flare_ = image([](uint32_t, uint32_t) { return Rgba{0.002f, 0.001f, 0.003f, 1.0f}; });
  ghost_ = image(GhostColour);
  flareNoise_ = image(NoiseColour);
  grain_ = image(GrainColour);
  ui_ = image(UiColour);
  // Deliberately not an identity: red takes 5% of green and blue is scaled by 0.9, so (0, 1, 1)
  // becomes (0.05, 1, 0.9) and applying the LUT changes the picture.
  finalLut_ = AddGradingLut(MakeGradingLut([](float r, float g, float b) {
    return Rgba{0.95f * r + 0.05f * g, g, 0.9f * b, 1.0f};
  }));

  exposure_ = gpu_.CreateBuffer(sizeof(float));
  buffers_.push_back(exposure_);
  const float exposure = 1.25f;
  gpu_.Upload(exposure_, BytesOf(exposure));

  point_ = gpu_.CreateSampler({sim::gpu::Filter::kPoint, sim::gpu::AddressMode::kClamp});
  linear_ = gpu_.CreateSampler({sim::gpu::Filter::kLinear, sim::gpu::AddressMode::kClamp});
  wrap_ = gpu_.CreateSampler({sim::gpu::Filter::kLinear, sim::gpu::AddressMode::kWrap});
}

// Also frees the LUTs and outputs gathered by earlier runs, so texture handles obtained from the
// bench end with it. Images stay valid, being copies in CPU memory. Cached programs are left alone
// because other benches use them.
ProgramBench::~ProgramBench() {
  for (sim::gpu::Texture texture : textures_) {
    gpu_.Destroy(texture);
  }
  for (sim::gpu::Buffer buffer : buffers_) {
    gpu_.Destroy(buffer);
  }
  gpu_.Destroy(point_);
  gpu_.Destroy(linear_);
  gpu_.Destroy(wrap_);
}

// Expects 32 x 32 x 32 x 4 = 131072 floats with x fastest, then y, then z, as MakeGradingLut
// produces them.
sim::gpu::Texture ProgramBench::AddGradingLut(std::span<const float> rgbaTexels) {
  sim::gpu::TextureDesc desc;
  desc.dimension = sim::gpu::TextureDimension::k3D;
  desc.format = sim::gpu::Format::kR32G32B32A32Float;
  desc.extent = {kLutSize, kLutSize, kLutSize};
  const sim::gpu::Texture texture = gpu_.CreateTexture(desc);
  textures_.push_back(texture);
  Fill(texture, rgbaTexels);
  return texture;
}

void ProgramBench::Fill(sim::gpu::Texture texture, std::span<const float> rgbaTexels) {
  gpu_.Upload(texture, std::as_bytes(rgbaTexels));
}

sim::gpu::Program ProgramBench::ProgramOf(shaders::ProgramBuild build, std::string_view name) {
  // Building a pipeline of the tone-map program takes lavapipe seconds, so every bench of the
  // process shares the programs; they live as long as the shared context.
  static std::vector<std::pair<std::string, sim::gpu::Program>> programs;
  // The suffix keeps the two builds of one program apart, as in "ToneMapProgram" and
  // "ToneMapProgram/vanilla". The key does not name the context, so all benches of a process must
  // use the same one.
  const std::string key =
      std::string(name) + (build == shaders::ProgramBuild::kVanilla ? "/vanilla" : "");
  for (const auto& [known, program] : programs) {
    if (known == key) {
      return program;
    }
  }
  const auto table = build == shaders::ProgramBuild::kVanilla ? shaders::VanillaPrograms()
                                                              : shaders::EmbeddedPrograms();
  const shaders::EmbeddedProgram* embedded =
      shaders::FindProgram(table, name, shaders::BytecodeFormat::kSpirv);
  // Throws before anything is cached, so an unknown name fails again on each request and never
  // yields an empty program.
  if (embedded == nullptr) {
    throw std::runtime_error("no embedded SPIR-V program " + key);
  }
  const sim::gpu::Program program =
      gpu_.CreateProgram(sim::gpu::SpirvFromBytes(embedded->bytes, embedded->size));
  programs.emplace_back(key, program);
  return program;
}

// Every call makes a new buffer of exactly the block's size, so no run overwrites the constants of
// another. The buffers pile up until the bench is destroyed.
sim::gpu::Buffer ProgramBench::ConstantBuffer(std::span<const std::byte> bytes) {
  const sim::gpu::Buffer buffer = gpu_.CreateBuffer(bytes.size());
  buffers_.push_back(buffer);
  gpu_.Upload(buffer, bytes);
  return buffer;
}

Image ProgramBench::Read(sim::gpu::Texture texture) {
  const sim::gpu::TextureDesc desc = gpu_.DescOf(texture);
  // The copy below takes the bytes as four floats per texel, so a LUT built in another format has
  // to be refused here.
  if (desc.format != sim::gpu::Format::kR32G32B32A32Float) {
    throw std::runtime_error("the bench reads RGBA32F textures only");
  }
  const std::vector<std::byte> bytes = gpu_.Readback(texture);
  Image image;
  image.width = desc.extent.width;
  image.height = desc.extent.height;
  image.depth = desc.extent.depth;
  // A 32 x 16 frame is 8192 bytes, giving 512 texels of 16 bytes. Image::At relies on the rows
  // following each other without padding.
  image.texels.resize(bytes.size() / sizeof(Rgba));
  std::memcpy(image.texels.data(), bytes.data(), image.texels.size() * sizeof(Rgba));
  return image;
}

// The result stays on the GPU so that it can go straight into RunToneMap as gameLut. The bench
// owns it.
sim::gpu::Texture ProgramBench::BuildLut(shaders::ProgramBuild build, std::string_view program,
                                         const MiscConstants& constants,
                                         std::span<const sim::gpu::Texture> gradingLuts,
                                         sim::gpu::Format format) {
  sim::gpu::TextureDesc desc;
  desc.dimension = sim::gpu::TextureDimension::k3D;
  desc.format = format;
  desc.extent = {kLutSize, kLutSize, kLutSize};
  const sim::gpu::Texture lut = gpu_.CreateTexture(desc);
  textures_.push_back(lut);

  sim::gpu::Dispatch dispatch;
  dispatch.program = ProgramOf(build, program);
  dispatch.resources = {
      {BindingOf(RegisterClass::kConstantBuffer, 2), ConstantBuffer(BytesOf(constants))},
      {BindingOf(RegisterClass::kSampler, 2), linear_},
      {BindingOf(RegisterClass::kUnorderedAccess, 0), lut},
  };
  // The first grading LUT goes to t5, the second to t6 and so on, so their order in the span
  // matters.
  for (size_t i = 0; i < gradingLuts.size(); ++i) {
    dispatch.resources.push_back(
        {BindingOf(RegisterClass::kTexture, 5 + static_cast<uint32_t>(i)), gradingLuts[i]});
  }
  // The game's dispatch: 4 x 4 x 32 groups of 8 x 8 x 1, one thread per texel.
  dispatch.groups[0] = 4;
  dispatch.groups[1] = 4;
  dispatch.groups[2] = 32;
  DropUndeclaredResources(gpu_, dispatch);
  gpu_.Run(dispatch);
  return lut;
}

// Holds the inputs shared by both frame passes. Constants, the game LUT and the outputs differ per
// run, so the runners add them. The scene sits at both t6 and t11, so filling it changes both, and
// the exposure buffer is bound through a texture register.
std::vector<BoundResource> ProgramBench::FrameResources() const {
  return {
      {BindingOf(RegisterClass::kSampler, 0), point_},
      {BindingOf(RegisterClass::kSampler, 2), linear_},
      {BindingOf(RegisterClass::kSampler, 3), wrap_},
      {BindingOf(RegisterClass::kTexture, 6), scene_},
      {BindingOf(RegisterClass::kTexture, 7), bloom_},
      {BindingOf(RegisterClass::kTexture, 8), flare_},
      {BindingOf(RegisterClass::kTexture, 9), ghost_},
      {BindingOf(RegisterClass::kTexture, 10), flareNoise_},
      {BindingOf(RegisterClass::kTexture, 11), scene_},
      {BindingOf(RegisterClass::kTexture, 12), finalLut_},
      {BindingOf(RegisterClass::kTexture, 13), grain_},
      {BindingOf(RegisterClass::kTexture, 14), exposure_},
      {BindingOf(RegisterClass::kTexture, 15), ui_},
  };
}

namespace {

// Adds the injected block when the program has one, and sizes the dispatch to the frame.
void FinishFrameDispatch(sim::gpu::ComputeContext& gpu, sim::gpu::Dispatch& dispatch,
                         const starbolt::ShaderInjectData& injection) {
  // Call this after the last resource has been added, because anything added later would skip the
  // filter.
  DropUndeclaredResources(gpu, dispatch);
  const sim::gpu::ProgramLayout& layout = gpu.LayoutOf(dispatch.program);
  // A program without push constants gets none, and the injection is then ignored. Otherwise the
  // whole block is copied into the dispatch.
  if (layout.push_constant_bytes > 0) {
    const auto bytes = BytesOf(injection);
    dispatch.push_constants.assign(bytes.begin(), bytes.end());
  }
  // One group covers 8 x 8 pixels, so 32 x 16 needs 4 x 2 groups. The frame size must stay a
  // multiple of 8, since the division would cut off a remainder.
  dispatch.groups[0] = ProgramBench::kWidth / 8;
  dispatch.groups[1] = ProgramBench::kHeight / 8;
  dispatch.groups[2] = 1;
}

}  // namespace

// Each run writes to a new texture, so an earlier result cannot show through in a later one.
Image ProgramBench::RunLensEffects(shaders::ProgramBuild build, const ToneMapConstants& constants,
                                   const starbolt::ShaderInjectData& injection) {
  const sim::gpu::Texture output = MakeTexture2D(gpu_, kWidth, kHeight);
  textures_.push_back(output);
  sim::gpu::Dispatch dispatch;
  dispatch.program = ProgramOf(build, "LensEffectsProgram");
  dispatch.resources = FrameResources();
  dispatch.resources.push_back(
      {BindingOf(RegisterClass::kConstantBuffer, 2), ConstantBuffer(BytesOf(constants))});
  dispatch.resources.push_back({BindingOf(RegisterClass::kUnorderedAccess, 0), output});
  FinishFrameDispatch(gpu_, dispatch, injection);
  gpu_.Run(dispatch);
  return Read(output);
}

ToneMapOutput ProgramBench::RunToneMap(shaders::ProgramBuild build, sim::gpu::Texture gameLut,
                                       const ToneMapConstants& constants,
                                       const starbolt::ShaderInjectData& injection) {
  return RunToneMap(ProgramOf(build, "ToneMapProgram"), gameLut, constants, injection);
}

// The output at u1 is dropped from the dispatch when the program does not declare it, yet
// withoutUi is read back all the same. Use that image only with a program that writes it.
ToneMapOutput ProgramBench::RunToneMap(sim::gpu::Program program, sim::gpu::Texture gameLut,
                                       const ToneMapConstants& constants,
                                       const starbolt::ShaderInjectData& injection) {
  const sim::gpu::Texture withUi = MakeTexture2D(gpu_, kWidth, kHeight);
  const sim::gpu::Texture withoutUi = MakeTexture2D(gpu_, kWidth, kHeight);
  textures_.push_back(withUi);
  textures_.push_back(withoutUi);
  sim::gpu::Dispatch dispatch;
  dispatch.program = program;
  dispatch.resources = FrameResources();
  dispatch.resources.push_back(
      {BindingOf(RegisterClass::kConstantBuffer, 2), ConstantBuffer(BytesOf(constants))});
  dispatch.resources.push_back({BindingOf(RegisterClass::kTexture, 5), gameLut});
  dispatch.resources.push_back({BindingOf(RegisterClass::kUnorderedAccess, 0), withUi});
  dispatch.resources.push_back({BindingOf(RegisterClass::kUnorderedAccess, 1), withoutUi});
  FinishFrameDispatch(gpu_, dispatch, injection);
  gpu_.Run(dispatch);
  return {Read(withUi), Read(withoutUi)};
}

double PqToNits(double signal) {
  const double m1 = 2610.0 / 16384.0;
  const double m2 = 2523.0 / 4096.0 * 128.0;
  const double c1 = 3424.0 / 4096.0;
  const double c2 = 2413.0 / 4096.0 * 32.0;
  const double c3 = 2392.0 / 4096.0 * 32.0;
  const double e = std::pow(signal, 1.0 / m2);
  // Signal 1 gives e = 1, where numerator and denominator are both 0.1640625, so the result is
  // 10000 nits. Signal 0 gives e = 0, and max turns the negative difference into 0 nits; without
  // it, pow would take a negative base with a fractional exponent and return NaN.
  return 10000.0 * std::pow(std::max(e - c1, 0.0) / (c2 - c3 * e), 1.0 / m1);
}

}  // namespace luxara::tests
