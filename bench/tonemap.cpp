// Cost of the tone-map pass on lavapipe for one 1920 x 1080 frame, as a ratio to the game's own
// program (measured in the same iterations): the shipped program in each mode, the same source
// built per path, and the trivial pass for scale; printed as a goal table after the run. Also
// the SPIR-V instruction count of every embedded program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "addon/analysis_frame.h"
#include "addon/injection.h"
#include "shaders/embedded.h"
#include "sim/gpu/compute.h"
#include "tests/support/default_blocks.h"
#include "tools/kernels/test_kernels.h"

namespace {

using luxara::sim::gpu::BindingOf;
using luxara::sim::gpu::RegisterClass;
namespace gpu = luxara::sim::gpu;
namespace shaders = luxara::shaders;

constexpr uint32_t kWidth = 1920;
constexpr uint32_t kHeight = 1080;

// The game's tone-map constants of a plausible frame, as 48 floats (its integer members are 0).
std::vector<float> ToneMapConstants() {
  const luxara::sim::game::ToneMapCB constants =
      luxara::tests::PlausibleFrameConstants(kWidth, kHeight);
  std::vector<float> floats(sizeof(constants) / sizeof(float));
  std::memcpy(floats.data(), &constants, sizeof(constants));
  return floats;
}

// The settings of every figure. The per-path builds with fixed switches
// (bench/kernels/tonemap/fixed_switches.hlsli) assume these; the frame checks that they draw the
// shipped program's picture.
luxara::starbolt::ShaderInjectData Injection(float toneMapType) {
  return luxara::tests::DefaultInjection(toneMapType);
}

// Calls colourOf once per texel with x running fastest and z slowest, and packs the four channels
// without gaps, the layout the uploads below use. The reserve avoids regrowth: a full frame is
// 1920 * 1080 * 4 = 8,294,400 floats.
template <class F>
std::vector<float> Pattern(uint32_t width, uint32_t height, uint32_t depth, F colourOf) {
  std::vector<float> texels;
  texels.reserve(static_cast<size_t>(width) * height * depth * 4);
  for (uint32_t z = 0; z < depth; ++z) {
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const std::array<float, 4> c = colourOf(x, y, z);
        texels.insert(texels.end(), c.begin(), c.end());
      }
    }
  }
  return texels;
}

// The pass's PQ output (RGBA floats) as an HDR10 back buffer holds it: 10 bits a channel.
std::vector<std::byte> HdrTenTexels(const std::vector<float>& rgba) {
  std::vector<std::byte> texels(rgba.size());
  for (size_t i = 0; i < rgba.size() / 4; ++i) {
    uint32_t word = 3u << 30;
    for (size_t k = 0; k < 3; ++k) {
      const float code = std::clamp(rgba[i * 4 + k], 0.0f, 1.0f) * 1023.0f + 0.5f;
      word |= static_cast<uint32_t>(code) << (10 * k);
    }
    std::memcpy(texels.data() + i * 4, &word, 4);
  }
  return texels;
}

// The builds of the pass the bench runs: the game's own, the one the add-on ships (selecting its
// path per dispatch), the same source with the path fixed at build time, the same with the bench's
// other switches fixed as well (what a GPU that skips a branch no thread of a wave takes pays per
// path: the goal figures), and the trivial pass.
enum class Build {
  kGame,
  kShipped,
  kVanillaPath,
  kVanillaPlusPath,
  kLuxaraDrtPath,
  kVanillaPlusPathFixedSwitches,
  kLuxaraDrtPathFixedSwitches,
  kTrivial,
  // The add-on's HDR analysis over the frame the pass wrote, in an HDR10 back buffer: its copy
  // into the analysis's texture and the reduction to the figures; the copy, the heat map view
  // drawn and its copy back into the back buffer.
  kAnalysisReduce,
  kAnalysisHeatMap
};

// One frame's worth of the game's resources and the programs, built once for all benchmarks.
class Frame {
 public:
  Frame() {
    gpu::OpenResult opened = gpu::ComputeContext::Open();
    if (!opened.context) {
      throw std::runtime_error("no Vulkan device: " + opened.error);
    }
    gpu_ = std::move(opened.context);
    const auto texture = [&](gpu::TextureDimension dimension, uint32_t w, uint32_t h, uint32_t d,
                             auto colourOf) {
      gpu::TextureDesc desc;
      desc.dimension = dimension;
      desc.format = gpu::Format::kR32G32B32A32Float;
      desc.extent = {w, h, d};
      const gpu::Texture t = gpu_->CreateTexture(desc);
      const std::vector<float> texels = Pattern(w, h, d, colourOf);
      gpu_->Upload(t, std::as_bytes(std::span<const float>(texels)));
      return t;
    };
    const auto flat2d = [&](uint32_t w, uint32_t h, float v, float a) {
      return texture(gpu::TextureDimension::k2D, w, h, 1, [=](uint32_t, uint32_t, uint32_t) {
        return std::array<float, 4>{v, v, v, a};
      });
    };
    // A log ramp of brightness across the frame with the hue turning down it.
    scene_ = texture(
        gpu::TextureDimension::k2D, kWidth, kHeight, 1, [](uint32_t x, uint32_t y, uint32_t) {
          const float level = std::exp2(-9.0f + 15.0f * x / (kWidth - 1.0f));
          const float hue = 6.2831855f * y / kHeight;
          return std::array<float, 4>{level * (1.0f + 0.6f * std::cos(hue)) / 1.6f,
                                      level * (1.0f + 0.6f * std::cos(hue - 2.1f)) / 1.6f,
                                      level * (1.0f + 0.6f * std::cos(hue + 2.1f)) / 1.6f, 1.0f};
        });
    bloom_ = flat2d(kWidth / 2, kHeight / 2, 0.03f, 1.0f);
    flare_ = flat2d(kWidth / 4, kHeight / 4, 0.002f, 1.0f);
    noise_ = texture(gpu::TextureDimension::k2D, 256, 256, 1, [](uint32_t x, uint32_t y, uint32_t) {
      const float v = static_cast<float>((x * 13 + y * 7) % 17) / 16.0f;
      return std::array<float, 4>{v, 1.0f - v, 0.5f, 1.0f};
    });
    // Premultiplied UI: a panel over a third of the frame.
    ui_ = texture(gpu::TextureDimension::k2D, kWidth, kHeight, 1,
                  [](uint32_t x, uint32_t y, uint32_t) {
                    const bool panel = x < kWidth / 3 && y > kHeight / 2;
                    return panel ? std::array<float, 4>{0.3f, 0.25f, 0.1f, 0.6f}
                                 : std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f};
                  });
    finalLut_ =
        texture(gpu::TextureDimension::k3D, 32, 32, 32, [](uint32_t x, uint32_t y, uint32_t z) {
          return std::array<float, 4>{x / 31.0f, y / 31.0f, z / 31.0f * 0.9f, 1};
        });
    gpu::TextureDesc lutDesc;
    lutDesc.dimension = gpu::TextureDimension::k3D;
    lutDesc.format = gpu::Format::kR16G16B16A16Float;
    lutDesc.extent = {32, 32, 32};
    gameLut_ = gpu_->CreateTexture(lutDesc);
    gpu::TextureDesc outDesc;
    outDesc.extent = {kWidth, kHeight, 1};
    withUi_ = gpu_->CreateTexture(outDesc);
    withoutUi_ = gpu_->CreateTexture(outDesc);
    exposure_ = Buffer(std::vector<float>{1.25f});
    toneMapCb_ = Buffer(ToneMapConstants());
    // MiscCB: monochrome 0, no weights, k = 1.25, b = 300, a = 1e-4.
    const gpu::Buffer miscCb =
        Buffer(std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 1.25f, 300.0f, 1e-4f, 0, 0, 0, 0, 0});
    point_ = gpu_->CreateSampler({gpu::Filter::kPoint, gpu::AddressMode::kClamp});
    linear_ = gpu_->CreateSampler({gpu::Filter::kLinear, gpu::AddressMode::kClamp});
    wrap_ = gpu_->CreateSampler({gpu::Filter::kLinear, gpu::AddressMode::kWrap});

    gpu::Dispatch lut;
    lut.program = Program(shaders::EmbeddedPrograms(), "LutBaseProgram");
    lut.resources = {{BindingOf(RegisterClass::kConstantBuffer, 2), miscCb},
                     {BindingOf(RegisterClass::kUnorderedAccess, 0), gameLut_}};
    lut.groups[0] = 4;
    lut.groups[1] = 4;
    lut.groups[2] = 32;
    gpu_->Run(lut);

    programs_[Build::kShipped] = Program(shaders::EmbeddedPrograms(), "ToneMapProgram");
    programs_[Build::kGame] = Program(shaders::VanillaPrograms(), "ToneMapProgram");
    programs_[Build::kVanillaPath] = gpu_->CreateProgram(gpu::TestKernel("tone_map_vanilla_path"));
    programs_[Build::kVanillaPlusPath] =
        gpu_->CreateProgram(gpu::TestKernel("tone_map_vanilla_plus_path"));
    programs_[Build::kLuxaraDrtPath] =
        gpu_->CreateProgram(gpu::TestKernel("tone_map_luxara_drt_path"));
    programs_[Build::kVanillaPlusPathFixedSwitches] =
        gpu_->CreateProgram(gpu::TestKernel("tone_map_vanilla_plus_path_fixed_switches"));
    programs_[Build::kLuxaraDrtPathFixedSwitches] =
        gpu_->CreateProgram(gpu::TestKernel("tone_map_luxara_drt_path_fixed_switches"));
    trivial_ = gpu_->CreateProgram(gpu::TestKernel("scene_to_pq"));
    analysisReduce_ = Program(shaders::EmbeddedPrograms(), "AnalysisReduceProgram");
    analysisView_ = Program(shaders::EmbeddedPrograms(), "AnalysisViewProgram");
    figures_ = gpu_->CreateBuffer(luxara::starbolt::analysis::FiguresBufferBytes(kWidth, kHeight));
    gpu::TextureDesc backBufferDesc = outDesc;
    backBufferDesc.format = gpu::Format::kR10G10B10A2Unorm;
    backBuffer_ = gpu_->CreateTexture(backBufferDesc);
    frameCopy_ = gpu_->CreateTexture(backBufferDesc);
    drawn_ = gpu_->CreateTexture(backBufferDesc);
    gpu_->Upload(backBuffer_,
                 HdrTenTexels(Picture(Build::kShipped, luxara::starbolt::kToneMapLuxaraDrt)));
    gpu_->Run(Analysis(Build::kAnalysisReduce));
    gpu_->Run(Analysis(Build::kAnalysisHeatMap));
    // lavapipe compiles a pipeline on its first dispatch; keep that out of the timings.
    for (const auto& [build, program] : programs_) {
      gpu_->Run(ToneMap(build, luxara::starbolt::kToneMapLuxaraDrt));
    }
    gpu_->Run(Trivial());
    CheckSamePicture(Build::kVanillaPath, luxara::starbolt::kToneMapVanilla);
    CheckSamePicture(Build::kVanillaPlusPath, luxara::starbolt::kToneMapVanillaPlus);
    CheckSamePicture(Build::kLuxaraDrtPath, luxara::starbolt::kToneMapLuxaraDrt);
    CheckSamePicture(Build::kVanillaPlusPathFixedSwitches, luxara::starbolt::kToneMapVanillaPlus);
    CheckSamePicture(Build::kLuxaraDrtPathFixedSwitches, luxara::starbolt::kToneMapLuxaraDrt);
  }

  // The frame's dispatch of a build; the injected block selects `toneMapType`.
  gpu::Dispatch ToneMap(Build build, float toneMapType) const {
    if (build == Build::kTrivial) {
      return Trivial();
    }
    gpu::Dispatch d;
    d.program = programs_.at(build);
    d.resources = {
        {BindingOf(RegisterClass::kConstantBuffer, 2), toneMapCb_},
        {BindingOf(RegisterClass::kSampler, 0), point_},
        {BindingOf(RegisterClass::kSampler, 2), linear_},
        {BindingOf(RegisterClass::kSampler, 3), wrap_},
        {BindingOf(RegisterClass::kTexture, 5), gameLut_},
        {BindingOf(RegisterClass::kTexture, 6), scene_},
        {BindingOf(RegisterClass::kTexture, 7), bloom_},
        {BindingOf(RegisterClass::kTexture, 8), flare_},
        {BindingOf(RegisterClass::kTexture, 9), scene_},
        {BindingOf(RegisterClass::kTexture, 10), noise_},
        {BindingOf(RegisterClass::kTexture, 11), scene_},
        {BindingOf(RegisterClass::kTexture, 12), finalLut_},
        {BindingOf(RegisterClass::kTexture, 13), noise_},
        {BindingOf(RegisterClass::kTexture, 14), exposure_},
        {BindingOf(RegisterClass::kTexture, 15), ui_},
        {BindingOf(RegisterClass::kUnorderedAccess, 0), withUi_},
        {BindingOf(RegisterClass::kUnorderedAccess, 1), withoutUi_},
    };
    if (build != Build::kGame) {
      const luxara::starbolt::ShaderInjectData block = Injection(toneMapType);
      const auto bytes =
          std::as_bytes(std::span<const luxara::starbolt::ShaderInjectData>(&block, 1));
      d.push_constants.assign(bytes.begin(), bytes.end());
    }
    d.groups[0] = kWidth / 8;
    d.groups[1] = (kHeight + 7) / 8;
    return d;
  }

  // Uses the same group counts, scene and output texture as ToneMap, so the ratio reflects the
  // work done per pixel.
  gpu::Dispatch Trivial() const {
    gpu::Dispatch d;
    d.program = trivial_;
    d.resources = {{BindingOf(RegisterClass::kConstantBuffer, 2), toneMapCb_},
                   {BindingOf(RegisterClass::kSampler, 2), linear_},
                   {BindingOf(RegisterClass::kTexture, 6), scene_},
                   {BindingOf(RegisterClass::kUnorderedAccess, 0), withUi_}};
    d.groups[0] = kWidth / 8;
    d.groups[1] = (kHeight + 7) / 8;
    return d;
  }

  // An analysis dispatch over the pass's output, read as a PQ back buffer.
  gpu::Dispatch Analysis(Build build) const {
    namespace analysis = luxara::starbolt::analysis;
    const bool reduce = build == Build::kAnalysisReduce;
    const analysis::Params params{kWidth,
                                  kHeight,
                                  static_cast<uint32_t>(analysis::Encoding::kPq),
                                  static_cast<uint32_t>(analysis::View::kHeatMap),
                                  1000.0f,
                                  analysis::ReduceTiles(kWidth),
                                  analysis::kNoCursor,
                                  analysis::kNoCursor};
    gpu::Dispatch d;
    d.program = reduce ? analysisReduce_ : analysisView_;
    d.resources = {{BindingOf(RegisterClass::kTexture, 0), frameCopy_}};
    d.resources.push_back(
        reduce ? gpu::BoundResource{BindingOf(RegisterClass::kUnorderedAccess, 1), figures_}
               : gpu::BoundResource{BindingOf(RegisterClass::kUnorderedAccess, 0), drawn_});
    const auto bytes = std::as_bytes(std::span<const analysis::Params>(&params, 1));
    d.push_constants.assign(bytes.begin(), bytes.end());
    d.groups[0] = reduce ? analysis::ReduceDispatchGroups(kWidth)
                         : (kWidth + analysis::kViewGroupSize - 1) / analysis::kViewGroupSize;
    d.groups[1] = reduce ? analysis::ReduceDispatchGroups(kHeight)
                         : (kHeight + analysis::kViewGroupSize - 1) / analysis::kViewGroupSize;
    return d;
  }

  // A figure's work: the pass's dispatch, and around the analysis's programs the copies of the
  // back buffer that the add-on records with them.
  void Run(Build build, float toneMapType) {
    if (build != Build::kAnalysisReduce && build != Build::kAnalysisHeatMap) {
      gpu_->Run(ToneMap(build, toneMapType));
      return;
    }
    gpu_->Copy(backBuffer_, frameCopy_);
    gpu_->Run(Analysis(build));
    if (build == Build::kAnalysisHeatMap) {
      gpu_->Copy(drawn_, backBuffer_);
    }
  }

 private:
  std::vector<float> Picture(Build build, float toneMapType) {
    gpu_->Run(ToneMap(build, toneMapType));
    const std::vector<std::byte> bytes = gpu_->Readback(withUi_);
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
  }

  // A per-path build measures the shipped program's work only if it draws the same picture in
  // that mode: a fixed switch that disagrees with the bench's settings would show here. The
  // builds may round differently, not more.
  void CheckSamePicture(Build build, float toneMapType) {
    const std::vector<float> shipped = Picture(Build::kShipped, toneMapType);
    const std::vector<float> perPath = Picture(build, toneMapType);
    double worst = 0.0;
    for (size_t i = 0; i < shipped.size(); ++i) {
      worst = std::max(worst, static_cast<double>(std::abs(shipped[i] - perPath[i])));
    }
    if (!(worst <= kSamePictureTolerance)) {
      throw std::runtime_error(
          "a per-path build draws another picture than the shipped program "
          "(largest PQ difference " +
          std::to_string(worst) + ")");
    }
  }
  static constexpr double kSamePictureTolerance = 1e-5;

  // Looks up the SPIR-V form by name in the given table. A missing program throws, since no timing
  // would make sense without it.
  gpu::Program Program(std::span<const shaders::EmbeddedProgram> table, const char* name) {
    const shaders::EmbeddedProgram* p =
        shaders::FindProgram(table, name, shaders::BytecodeFormat::kSpirv);
    if (p == nullptr) {
      throw std::runtime_error(std::string("no embedded program ") + name);
    }
    return gpu_->CreateProgram(gpu::SpirvFromBytes(p->bytes, p->size));
  }
  gpu::Buffer Buffer(const std::vector<float>& values) {
    const gpu::Buffer b = gpu_->CreateBuffer(values.size() * sizeof(float));
    gpu_->Upload(b, std::as_bytes(std::span<const float>(values)));
    return b;
  }

  std::unique_ptr<gpu::ComputeContext> gpu_;
  gpu::Texture scene_, bloom_, flare_, noise_, ui_, finalLut_, gameLut_, withUi_, withoutUi_;
  gpu::Buffer exposure_, toneMapCb_;
  gpu::Sampler point_, linear_, wrap_;
  std::map<Build, gpu::Program> programs_;
  gpu::Program trivial_;
  gpu::Program analysisReduce_, analysisView_;
  gpu::Buffer figures_;
  gpu::Texture backBuffer_, frameCopy_, drawn_;
};

// Built on the first call, not at start-up. ProgramSize doesn't call it, so the size counters need
// no Vulkan device.
Frame& SharedFrame() {
  static Frame frame;
  return frame;
}

// CPU time of the whole process: lavapipe's worker threads run the dispatch, and the work they
// do is what a program costs. Unlike the wall time it does not grow when other processes take
// the cores away.
double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall and CPU seconds of one dispatch.
struct Timing {
  double wall;
  double cpu;
};

Timing Measure(Frame& frame, Build build, float toneMapType) {
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  frame.Run(build, toneMapType);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ProcessCpuSeconds() - cpuStart};
}

// One row of the goal table: a build of the pass in one mode, as a ratio to the game's own
// program.
struct Figure {
  const char* name;
  Build build;
  float toneMapType;
  double goal;  // largest ratio to the game's program allowed; 0: no goal, shown for scale
};

constexpr double kNoGoal = 0.0;

constexpr Figure kFigures[] = {
    {"trivial pass (scene to PQ)", Build::kTrivial, 0.0f, kNoGoal},
    {"shipped program, Vanilla", Build::kShipped, luxara::starbolt::kToneMapVanilla, 3.0},
    {"shipped program, Vanilla+", Build::kShipped, luxara::starbolt::kToneMapVanillaPlus, 3.0},
    {"shipped program, LuxaraDRT", Build::kShipped, luxara::starbolt::kToneMapLuxaraDrt, 3.0},
    {"Vanilla path, per-path build", Build::kVanillaPath, luxara::starbolt::kToneMapVanilla, 1.05},
    {"Vanilla+ path, per-path build (switches tested)", Build::kVanillaPlusPath,
     luxara::starbolt::kToneMapVanillaPlus, kNoGoal},
    {"LuxaraDRT path, per-path build (switches tested)", Build::kLuxaraDrtPath,
     luxara::starbolt::kToneMapLuxaraDrt, kNoGoal},
    {"Vanilla+ path, per-path build (switches fixed)", Build::kVanillaPlusPathFixedSwitches,
     luxara::starbolt::kToneMapVanillaPlus, 1.5},
    {"LuxaraDRT path, per-path build (switches fixed)", Build::kLuxaraDrtPathFixedSwitches,
     luxara::starbolt::kToneMapLuxaraDrt, 2.2},
    {"HDR analysis: reduction to the figures", Build::kAnalysisReduce, 0.0f, 0.2},
    {"HDR analysis: heat map view", Build::kAnalysisHeatMap, 0.0f, 0.3},
};

// Measured ratios to the game's program, by figure, for the table printed after the run: of CPU
// time (the goal figure) and of wall time.
struct Ratios {
  double cpu = 0.0;
  double wall = 0.0;
};
std::array<Ratios, std::size(kFigures)> measuredRatios = {};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Times a figure's dispatch (manual time: wall) and, right beside it in the same iteration, the
// game's own program, alternating which runs first; the figure is the median of the iterations'
// ratios of CPU time, so that a burst of load on the machine moves one sample, not the result.
void ToneMapFrame(benchmark::State& state, size_t figure) {
  Frame& frame = SharedFrame();
  const Figure& f = kFigures[figure];
  std::vector<double> cpuRatios;
  std::vector<double> wallRatios;
  double gameTotal = 0.0;
  for (auto _ : state) {
    const bool gameFirst = cpuRatios.size() % 2 == 0;
    const Timing before = gameFirst ? Measure(frame, Build::kGame, 0.0f) : Timing{};
    const Timing t = Measure(frame, f.build, f.toneMapType);
    const Timing g = gameFirst ? before : Measure(frame, Build::kGame, 0.0f);
    gameTotal += g.cpu;
    cpuRatios.push_back(t.cpu / g.cpu);
    wallRatios.push_back(t.wall / g.wall);
    state.SetIterationTime(t.wall);
  }
  measuredRatios[figure] = {Median(cpuRatios), Median(wallRatios)};
  state.counters["game_cpu_ms"] =
      benchmark::Counter(1e3 * gameTotal / static_cast<double>(state.iterations()));
  state.counters["x_game"] = benchmark::Counter(measuredRatios[figure].cpu);
  state.counters["x_game_wall"] = benchmark::Counter(measuredRatios[figure].wall);
}

void RegisterFigures() {
  for (size_t i = 0; i < std::size(kFigures); ++i) {
    benchmark::RegisterBenchmark((std::string("ToneMapFrame/") + kFigures[i].name).c_str(),
                                 ToneMapFrame, i)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(9);
  }
}

std::string RatioText(double r) {
  return r > 0.0 ? std::to_string(r).substr(0, 4) + "x" : "not run";
}

void PrintGoalTable() {
  std::printf(
      "\n| Figure (1920 x 1080, ratio to the game's program) | CPU time | Wall time | Goal (CPU) "
      "|\n");
  std::printf("|---|---|---|---|\n");
  std::printf("| the game's own program | 1.00x | 1.00x | |\n");
  for (size_t i = 0; i < std::size(kFigures); ++i) {
    const Figure& f = kFigures[i];
    const double r = measuredRatios[i].cpu;
    std::string goal;
    if (f.goal != kNoGoal) {
      goal = "<= " + std::to_string(f.goal).substr(0, 4) + "x" +
             (r > 0.0 ? (r <= f.goal ? " (met)" : " (MISSED)") : "");
    }
    std::printf("| %s | %s | %s | %s |\n", f.name, RatioText(r).c_str(),
                RatioText(measuredRatios[i].wall).c_str(), goal.c_str());
  }
}

// Instructions of a SPIR-V module: after the five header words, each instruction's first word
// holds its word count in the high half.
size_t SpirvInstructionCount(const gpu::Spirv& words) {
  size_t count = 0;
  // A first word of 0x0004003B has 4 in its high half, so the next instruction starts four words
  // later.
  for (size_t i = 5; i < words.size(); i += words[i] >> 16) {
    // Checked before the step, because a length of zero would keep the loop at the same word for
    // ever.
    if ((words[i] >> 16) == 0) {
      throw std::runtime_error("malformed SPIR-V: zero-length instruction");
    }
    ++count;
  }
  return count;
}

// Reports the program sizes as counters; the loop does nothing worth timing.
void ProgramSize(benchmark::State& state, const char* name) {
  const struct {
    std::span<const shaders::EmbeddedProgram> table;
    const char* prefix;
  } builds[] = {{shaders::EmbeddedPrograms(), ""}, {shaders::VanillaPrograms(), "vanilla_"}};
  // The prefix keeps the two builds' counters apart, as in "instructions" and
  // "vanilla_instructions". If either table lacks the program, the benchmark is skipped.
  for (const auto& build : builds) {
    const shaders::EmbeddedProgram* p =
        shaders::FindProgram(build.table, name, shaders::BytecodeFormat::kSpirv);
    if (p == nullptr) {
      state.SkipWithError("program not embedded");
      return;
    }
    const size_t instructions = SpirvInstructionCount(gpu::SpirvFromBytes(p->bytes, p->size));
    state.counters[std::string(build.prefix) + "instructions"] = static_cast<double>(instructions);
    state.counters[std::string(build.prefix) + "bytes"] = static_cast<double>(p->size);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(name);
  }
}

// The counters are set before the loop and don't depend on timing, so one iteration is enough.
BENCHMARK_CAPTURE(ProgramSize, LutBlend2Program, "LutBlend2Program")->Iterations(1);
BENCHMARK_CAPTURE(ProgramSize, LutBaseProgram, "LutBaseProgram")->Iterations(1);
BENCHMARK_CAPTURE(ProgramSize, LutBlend1Program, "LutBlend1Program")->Iterations(1);
BENCHMARK_CAPTURE(ProgramSize, LutBlend4Program, "LutBlend4Program")->Iterations(1);
BENCHMARK_CAPTURE(ProgramSize, LutBlend3Program, "LutBlend3Program")->Iterations(1);
BENCHMARK_CAPTURE(ProgramSize, LensEffectsProgram, "LensEffectsProgram")->Iterations(1);
BENCHMARK_CAPTURE(ProgramSize, ToneMapProgram, "ToneMapProgram")->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RegisterFigures();
  benchmark::RunSpecifiedBenchmarks();
  PrintGoalTable();
  benchmark::Shutdown();
  return 0;
}
