// The game stand-in: Starbolt: Hollow Orbit's last passes as the simulation plays them. It
// creates its device, queue and swap chain through the hooked calls (so a loaded add-on sees
// everything the real game would make it see), its root signature and its seven compute
// pipelines with the game's program hashes, and its textures; then per frame it builds the
// GameLut with one LUT builder, runs the lens-effects pass and the tone-map pass into the back
// buffer, and presents.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/display.h"
#include "sim/device/hooked_calls.h"
#include "sim/game/constant_blocks.h"
#include "sim/game/root_signature.h"
#include "sim/game/scene.h"

namespace luxara::sim::game {

// The five LUT builders, as the game chooses between them.
enum class LutBuilder { kBase, kBlend1, kBlend2, kBlend3, kBlend4 };
// "base", "blend1" .. "blend4"; nothing for another name.
std::optional<LutBuilder> LutBuilderByName(const std::string& name);
const char* ProgramNameOf(LutBuilder builder);
uint32_t GradingLutCount(LutBuilder builder);

// What the game's options and its own state say about a frame.
struct GameSettings {
  uint32_t width = 1920;
  uint32_t height = 1080;
  // The display the game presents to: DXGI colour space and peak.
  uint32_t dxgi_color_space = 12;
  float display_peak_nits = 1000.0f;
  // The game's graphics menu.
  float menu_peak_nits = 1000.0f;
  bool bloom = true;
  bool chromatic_aberration = true;
  bool vignette = true;
  // What the game does besides (not in its menu).
  bool film_grain = true;
  bool lens_flare = true;
  bool local_contrast = true;
  float s_curve = 0.15f;
  float final_lut_strength = 0.35f;
  LutBuilder lut_builder = LutBuilder::kBlend2;
  // Weights of the grading LUTs t5..t8 (identity, warm, warm, identity).
  std::array<float, 4> lut_weights = {0.3f, 0.6f, 0.0f, 0.0f};
  // The auto-exposure value the game's metering pass left, and its exposure scale.
  float auto_exposure = 1.25f;
  float exposure_scale = 0.8f;
  // Root constants the game appends to its compute root signature (in space 1, which its
  // programs never read), as another version of the game might: with any, the root signature
  // no longer has the shape the add-on's layout filter admits.
  uint32_t extra_root_constants = 0;
  // Back buffers a shader may write, into which the tone-map pass writes directly. Without,
  // they are made as a Direct3D 12 swap chain's are (a render target, readable, copyable, never
  // a shader's output): the pass writes a texture of the game's own, copied into the back buffer.
  bool back_buffer_unordered_access = true;
};

// In HDR the game builds its tone curve for this share of its menu's Peak Brightness, so its
// picture peaks at about 80% of what the menu says (as measured on the real game) and its
// paper white is the curve's at that lower peak.
inline constexpr float kGameCurvePeakShare = 0.8f;

// The game's peak parameter k (MiscCB's lutPeakParam) for a curve peak in nits.
float LutPeakParamFor(float curve_peak_nits);
// The peak the game builds its curve for: kGameCurvePeakShare of the menu's in HDR, a fixed one
// in SDR.
float GameCurvePeakNits(const GameSettings& settings);
// The constant blocks of a frame.
MiscCB MiscConstants(const GameSettings& settings);
ToneMapCB ToneMapConstants(const GameSettings& settings, uint32_t frame);

// The back buffer as presented: linear light in nits per BT.2020 channel.
struct PresentedFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> nits;  // RGB, rows top to bottom
};

// One of the game's programs as the device built it.
struct ProgramOutcome {
  const char* name;
  uint32_t hash;  // the game program's CRC-32
  // The device was given other bytecode than the game's for it: an add-on replaced it.
  bool replaced;
};

class Game {
 public:
  // Everything the game makes at start. Nothing, with `error` set, when the GPU or the device
  // refuses part of it (the reason is logged too).
  static std::unique_ptr<Game> Create(gpu::ComputeContext& gpu, const GameSettings& settings,
                                      const SceneImage& scene, std::string& error);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Records and runs one frame and presents it. `gpu_seconds`, when given, receives the time the
  // queue took to run the game's passes. False when a pass failed (logged).
  bool RenderFrame(double* gpu_seconds = nullptr);
  // The back buffer of the frame presented last, decoded as its swap chain's colour space says.
  PresentedFrame ReadPresented() const;
  // What the lens-effects pass wrote in the last frame: scene-linear BT.709 RGB, rows top to
  // bottom.
  std::vector<float> ReadLensEffects() const;
  // The game recreating its swap chain over the same back buffers, as after a mode change:
  // destroy_swapchain, then init_swapchain.
  void RecreateSwapchain();
  // The game resizing its swap chain's buffers to `width` x `height`, at least its frame's size:
  // new back buffers, into whose top-left corner the tone-map pass goes on writing its frame.
  // Only with back buffers a shader may write (a copy needs two textures of one size).
  bool ResizeSwapchain(uint32_t width, uint32_t height, std::string& error);

  // The seven programs, in GamePrograms() order.
  std::vector<ProgramOutcome> Programs() const;
  // Parameters of the game's root signature as the device made it; more than the game's own
  // kRootParamCount when an add-on extended it.
  uint32_t RootSignatureParamCount() const;
  // The root constants the last frame's command list received.
  std::vector<ReceivedConstants> LastFrameConstants() const {
    return list_->LastExecutedConstants();
  }

  // The root constants add-ons recorded on the queue's immediate list at the last present.
  std::vector<ReceivedConstants> LastPresentConstants() const {
    return static_cast<CommandList*>(queue_->get_immediate_command_list())->LastExecutedConstants();
  }

  const GameSettings& settings() const { return settings_; }
  Device& device() { return *device_; }

 private:
  // One pass: its pipeline, its four tables and its groups.
  struct Pass {
    api::pipeline pipeline{0};
    api::descriptor_table tables[kRootParamCount] = {};
    uint32_t groups[3] = {1, 1, 1};
  };
  // The views and buffers the passes bind, by role.
  struct Bound {
    api::resource_view scene{0}, bloom{0}, flare{0}, ghost{0}, flare_noise{0}, grain{0}, ui{0};
    api::resource_view exposure{0}, identity_lut{0}, warm_lut{0}, game_lut{0}, lens_output{0};
    api::resource_view scene_output{0};
    std::vector<api::resource_view> back_buffers;
    api::resource misc_constants{0}, tone_map_constants{0};
    api::sampler point{0}, image{0}, noise{0};
  };
  Game(gpu::ComputeContext& gpu, const GameSettings& settings);
  bool CreatePipelines(std::string& error);
  bool CreateTextures(const SceneImage& scene, std::string& error);
  bool CreatePasses(std::string& error);
  api::resource Texture(uint32_t width, uint32_t height, uint32_t depth, gpu::Format format,
                        const float* rgba, std::string& error,
                        api::resource_usage usage = kShaderTextureUsage,
                        api::resource_usage state = api::resource_usage::shader_resource);
  static constexpr api::resource_usage kShaderTextureUsage = static_cast<api::resource_usage>(
      static_cast<uint32_t>(api::resource_usage::shader_resource) |
      static_cast<uint32_t>(api::resource_usage::unordered_access));
  bool CreateBackBuffers(uint32_t width, uint32_t height, std::string& error);
  api::resource_view View(api::resource resource, api::resource_view_type type);
  api::resource Buffer(const void* data, size_t size, std::string& error);
  bool AllocateTables(Pass& pass);
  void WriteTables(const Pass& pass, std::span<const std::pair<uint32_t, api::resource_view>> srvs,
                   api::resource constants, std::span<const api::resource_view> uavs);
  void RecordPass(const Pass& pass);

  gpu::ComputeContext& gpu_;
  GameSettings settings_;
  uint32_t frame_ = 0;
  uint32_t presented_ = 0;  // back buffer of the frame presented last
  std::unique_ptr<Device> device_;
  std::unique_ptr<CommandQueue> queue_;
  std::unique_ptr<CommandList> list_;
  hooked::Presenter presenter_;
  GameRootSignature signature_;
  api::pipeline_layout layout_{0};
  std::vector<api::pipeline> pipelines_;  // in GamePrograms() order
  std::vector<api::resource> resources_;
  std::vector<api::resource_view> views_;
  std::vector<api::sampler> samplers_;
  std::vector<api::resource> back_buffers_;
  api::resource lens_output_{0};
  // The tone-map pass's output when the back buffers take no shader writes; copied into the
  // current back buffer each frame.
  api::resource frame_output_{0};
  Bound bound_;
  Pass lut_pass_, lens_pass_;
  std::vector<Pass> tone_map_passes_;  // one per back buffer
};

}  // namespace luxara::sim::game
