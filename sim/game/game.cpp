/*
 * Plays the game's part against the simulated device: it turns the settings into shader constants
 * and creates, owns and destroys the objects the passes use. Create builds in dependency order and
 * returns null with `error` set at the first refusal; the destructor then releases whatever
 * exists. Textures, buffers and views are recorded in member lists as they are made, so the
 * helpers' callers don't free them. The peak given to the LUT builders and to the tone-map pass
 * comes from one calculation, which keeps the two in step.
 */
#include "sim/game/game.h"

#include <cmath>

#include "sim/device/display.h"
#include "sim/device/formats.h"
#include "sim/game/forged_bytecode.h"
#include "sim/game/transfer.h"

namespace luxara::sim::game {
namespace {

// The DXGI colour spaces and the host colour spaces the game's swap chain uses for them.
api::color_space SwapchainColorSpace(uint32_t dxgi) {
  // Any value other than the two HDR ones is treated as SDR, in agreement with IsHdr.
  switch (dxgi) {
    case kDxgiColorSpaceHdr10:
      return api::color_space::hdr10_st2084;
    case kDxgiColorSpaceScRgb:
      return api::color_space::extended_srgb_linear;
    default:
      return api::color_space::srgb_nonlinear;
  }
}

bool IsHdr(uint32_t dxgi) {
  return dxgi == kDxgiColorSpaceHdr10 || dxgi == kDxgiColorSpaceScRgb;
}

}  // namespace

// The match is exact and case-sensitive; any other text gives nullopt, so the caller can reject
// it.
std::optional<LutBuilder> LutBuilderByName(const std::string& name) {
  const std::pair<const char*, LutBuilder> names[] = {
      {"base", LutBuilder::kBase},     {"blend1", LutBuilder::kBlend1},
      {"blend2", LutBuilder::kBlend2}, {"blend3", LutBuilder::kBlend3},
      {"blend4", LutBuilder::kBlend4},
  };
  for (const auto& [text, builder] : names) {
    if (name == text) {
      return builder;
    }
  }
  return std::nullopt;
}

const char* ProgramNameOf(LutBuilder builder) {
  switch (builder) {
    case LutBuilder::kBase:
      return "LutBaseProgram";
    case LutBuilder::kBlend1:
      return "LutBlend1Program";
    case LutBuilder::kBlend2:
      return "LutBlend2Program";
    case LutBuilder::kBlend3:
      return "LutBlend3Program";
    case LutBuilder::kBlend4:
      return "LutBlend4Program";
  }
  return "";
}

// The count is the enumerator's own number, so renumbering or reordering LutBuilder changes the
// result.
uint32_t GradingLutCount(LutBuilder builder) {
  return static_cast<uint32_t>(builder);
}

// Peaks below 1 nit count as 1. For 300 nits v is 1, w is 13388.881 / 300 = 44.63, curve_k about
// 0.0762 and the result about 1.12; a higher peak gives a larger result.
float LutPeakParamFor(float curve_peak_nits) {
  // The game's curve K for a peak (b = 300), and the k whose K = 37443.086 / (200 k + 11)^2.4
  // equals it.
  const double p = std::max(curve_peak_nits, 1.0f);
  const double v = std::pow((std::pow(p / 300.0, 1.0 / 2.4) + 0.055) / 1.055, 2.4);
  // The cap keeps w at 1.001 or more. Without it a very high peak would bring w - 1 to zero or
  // below, and the division and root that follow would have no usable result.
  const double w = 13388.881 / std::min(300.0 * std::pow(v, 1.0192641), 13375.492);
  const double curve_k = 37443.086 * (w - 1.0) / 2.143677e+07;
  return static_cast<float>((std::pow(37443.086 / curve_k, 1.0 / 2.4) - 11.0) / 200.0);
}

// In SDR the menu's peak has no effect; the curve uses a fixed one.
float GameCurvePeakNits(const GameSettings& settings) {
  return IsHdr(settings.dxgi_color_space) ? kGameCurvePeakShare * settings.menu_peak_nits
                                          : kSdrLutPeakNits;
}

// Fields not set here keep the defaults of MiscCB. lutWeights has room for four values, so the
// settings must not hold more.
MiscCB MiscConstants(const GameSettings& settings) {
  MiscCB misc;
  std::copy(settings.lut_weights.begin(), settings.lut_weights.end(), misc.lutWeights);
  misc.lutPeakParam = LutPeakParamFor(GameCurvePeakNits(settings));
  misc.lutNitsScale = 300.0f;
  misc.lutToe = 1e-4f;
  return misc;
}

// Depends on nothing but the settings and the frame number, so a frame can be repeated exactly.
// The grain phase is 0.37 for frame 0, 0.988 for frame 1 and 1.606 - 1 = 0.606 for frame 2. Width
// and height must not be zero, as both are divisors.
ToneMapCB ToneMapConstants(const GameSettings& s, uint32_t frame) {
  ToneMapCB c;
  // Height over width, so 1920 x 1080 gives 0.5625.
  const float aspect = static_cast<float>(s.height) / static_cast<float>(s.width);
  c.invOutputSize[0] = 1.0f / static_cast<float>(s.width);
  c.invOutputSize[1] = 1.0f / static_cast<float>(s.height);
  c.grainScale = 3.0f;
  c.grainStrength = 0.06f;
  // The grain moves from frame to frame, by a fixed step so that frames repeat exactly.
  c.grainPhase = std::fmod(0.37f + 0.618034f * static_cast<float>(frame), 1.0f);
  c.aspectScale = aspect;
  c.exposureScale = s.exposure_scale;
  c.vignetteScaleX = 1.0f;
  c.vignetteScaleY = aspect;
  // The block has no on/off field for the vignette as it has for bloom or grain, so the radius
  // carries the choice.
  c.vignetteRadius = s.vignette ? 0.55f : 10.0f;
  c.filterWeightCentre = 1.08f;
  c.filterWeightEdge = -0.014f;
  c.filterWeightCorner = -0.006f;
  // SDR sends 0, not the 2.4 that ToneMapCB has by default.
  c.outputGamma = IsHdr(s.dxgi_color_space) ? 2.4f : 0.0f;
  c.caStrength = 0.004f;
  c.caRadialScale = 1.0f;
  c.caRadialOffset = 0.15f;
  c.finalLutStrength = s.final_lut_strength;
  c.sCurveStrength = s.s_curve;
  // Taken from the LUT builders' own constants, so a change to the peak reaches both sides.
  c.lutOutputScale = MiscConstants(s).lutPeakParam;
  c.lutOutputScaleOn = 1.0f;
  c.outputNits = 300.0f;
  c.flareOffset[0] = 0.02f;
  c.flareOffset[1] = -0.015f;
  c.bloomOn = s.bloom ? 1.0f : 0.0f;
  c.grainOn = s.film_grain ? 1.0f : 0.0f;
  c.filterOn = s.local_contrast ? 1.0f : 0.0f;
  c.caOn = s.chromatic_aberration ? 1.0f : 0.0f;
  c.flareOn = s.lens_flare ? 1.0f : 0.0f;
  c.sceneOutputOn = 1.0f;
  return c;
}

Game::Game(gpu::ComputeContext& gpu, const GameSettings& settings)
    : gpu_(gpu), settings_(settings) {}

std::unique_ptr<Game> Game::Create(gpu::ComputeContext& gpu, const GameSettings& settings,
                                   const SceneImage& scene, std::string& error) {
  std::unique_ptr<Game> game(new Game(gpu, settings));
  game->device_ = hooked::CreateDevice(gpu);
  game->queue_ = std::make_unique<CommandQueue>(*game->device_);
  game->list_ = hooked::CreateCommandList(*game->device_);
  std::vector<api::pipeline_layout_param> params(game->signature_.params.begin(),
                                                 game->signature_.params.end());
  // Appended after the signature's own parameters, whose indices the passes rely on and which
  // therefore stay the same.
  if (settings.extra_root_constants != 0) {
    api::pipeline_layout_param constants{};
    constants.type = api::pipeline_layout_param_type::push_constants;
    constants.push_constants = {0, 0, 1, settings.extra_root_constants,
                                api::shader_stage::all_compute};
    params.push_back(constants);
  }
  if (!hooked::CreateRootSignature(*game->device_, params, &game->layout_)) {
    error = "the device refused the game's root signature";
    return nullptr;
  }
  // Evaluation stops at the first failure, so `error` keeps that step's message. Pipelines need
  // layout_, so the root signature comes first.
  if (!game->CreatePipelines(error) || !game->CreateTextures(scene, error) ||
      !game->CreatePasses(error)) {
    return nullptr;
  }
  // Last, because the swap chain takes back_buffers_, which must be filled by then.
  game->presenter_ = hooked::CreateSwapchain(
      *game->device_, SwapchainColorSpace(settings.dxgi_color_space),
      MakeDisplay(settings.dxgi_color_space, settings.display_peak_nits), game->back_buffers_);
  return game;
}

// The old swap chain goes before the new one is made. The same back buffers are handed over, and
// the colour space and display are read from settings_ as it stands now.
void Game::RecreateSwapchain() {
  hooked::DestroySwapchain(std::move(presenter_));
  presenter_ = hooked::CreateSwapchain(
      *device_, SwapchainColorSpace(settings_.dxgi_color_space),
      MakeDisplay(settings_.dxgi_color_space, settings_.display_peak_nits), back_buffers_);
}

// Releases users before what they use: views before resources, pipelines before the root
// signature, and the device last. It also runs after a failed Create, hence the tests for the swap
// chain, layout and list.
Game::~Game() {
  if (presenter_.swapchain) {
    hooked::DestroySwapchain(std::move(presenter_));
  }
  for (Pass* pass : {&lut_pass_, &lens_pass_}) {
    device_->free_descriptor_tables(kRootParamCount, pass->tables);
  }
  for (Pass& pass : tone_map_passes_) {
    device_->free_descriptor_tables(kRootParamCount, pass.tables);
  }
  for (const api::resource_view view : views_) {
    hooked::DestroyResourceView(*device_, view);
  }
  for (const api::resource resource : resources_) {
    hooked::DestroyResource(*device_, resource);
  }
  for (const api::sampler sampler : samplers_) {
    device_->destroy_sampler(sampler);
  }
  for (const api::pipeline pipeline : pipelines_) {
    hooked::DestroyPipeline(*device_, pipeline);
  }
  if (layout_.handle != 0) {
    hooked::DestroyRootSignature(*device_, layout_);
  }
  if (list_) {
    hooked::DestroyCommandList(std::move(list_));
  }
  // The queue was built on the device, so it has to go first.
  queue_.reset();
  hooked::DestroyDevice(std::move(device_));
}

// Entry i of the program table belongs to pipeline i. The last field is true when the device's
// record has a different CRC-32 from the game's program; with no record it is false.
std::vector<ProgramOutcome> Game::Programs() const {
  std::vector<ProgramOutcome> outcomes;
  const std::span<const GameProgram> programs = GamePrograms();
  for (size_t i = 0; i < programs.size() && i < pipelines_.size(); ++i) {
    const std::optional<PipelineRecord> record = device_->FindPipeline(pipelines_[i]);
    // The forged container's CRC-32 is the game program's hash.
    outcomes.push_back(
        {programs[i].name, programs[i].hash, record && record->code_crc32 != programs[i].hash});
  }
  return outcomes;
}

// Counts the extra root constants too if the settings asked for them; an unknown layout gives 0.
uint32_t Game::RootSignatureParamCount() const {
  const LayoutRecord* record = device_->FindLayout(layout_);
  return record != nullptr ? static_cast<uint32_t>(record->layout.params().size()) : 0;
}

// Pipelines made before a failure stay in pipelines_ for the destructor.
bool Game::CreatePipelines(std::string& error) {
  for (const GameProgram& program : GamePrograms()) {
    const std::vector<uint8_t> code = ForgedProgram(program.name, program.hash);
    api::pipeline pipeline{0};
    if (code.empty() || !hooked::CreateComputePipeline(*device_, layout_, code, &pipeline)) {
      error = std::string("the device refused the game's ") + program.name;
      return false;
    }
    pipelines_.push_back(pipeline);
  }
  return true;
}

// Initial data is four floats per texel, 16 bytes, whatever `format` is: 64 x 32 has a row pitch
// of 1024 and a slice pitch of 32768. Null `rgba` creates the texture without initial data. Depth
// is narrowed to 16 bits and must fit.
api::resource Game::Texture(uint32_t width, uint32_t height, uint32_t depth, gpu::Format format,
                            const float* rgba, std::string& error, api::resource_usage usage,
                            api::resource_usage state) {
  api::resource_desc desc{};
  desc.type = depth > 1 ? api::resource_type::texture_3d : api::resource_type::texture_2d;
  desc.texture = {width, height, static_cast<uint16_t>(depth), 1, HostFormatOf(format), 1};
  desc.heap = api::memory_heap::gpu_only;
  desc.usage = usage;
  const api::subresource_data data{const_cast<float*>(rgba), width * 16, width * height * 16};
  api::resource resource{0};
  if (!hooked::CreateResource(*device_, desc, rgba != nullptr ? &data : nullptr, state,
                              &resource)) {
    error = "the device refused a " + std::to_string(width) + " x " + std::to_string(height) +
            " texture";
    return {0};
  }
  resources_.push_back(resource);
  return resource;
}

// Just the view type is set; the rest of the description stays zero. The destructor destroys the
// view before its resource.
api::resource_view Game::View(api::resource resource, api::resource_view_type type) {
  api::resource_view_desc desc{};
  desc.type = type;
  api::resource_view view{0};
  hooked::CreateResourceView(*device_, resource, api::resource_usage::shader_resource, desc, &view);
  views_.push_back(view);
  return view;
}

// Reads `size` bytes from `data`, which must not be null. The pitches are 0 because a buffer has
// no rows or slices.
api::resource Game::Buffer(const void* data, size_t size, std::string& error) {
  api::resource_desc desc{};
  desc.type = api::resource_type::buffer;
  desc.buffer = {size, 0};
  desc.heap = api::memory_heap::cpu_to_gpu;
  desc.usage = api::resource_usage::constant_buffer;
  const api::subresource_data initial{const_cast<void*>(data), 0, 0};
  api::resource buffer{0};
  if (!hooked::CreateResource(*device_, desc, &initial, desc.usage, &buffer)) {
    error = "the device refused a buffer";
    return {0};
  }
  resources_.push_back(buffer);
  return buffer;
}

}  // namespace luxara::sim::game
