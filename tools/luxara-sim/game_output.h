// Runs the game stand-in for luxara-sim: its frames (with progress on stderr), the time the
// game's passes take, what the device saw of the add-on (programs replaced, the layout extended,
// the root constants pushed), and the pictures of the last frame.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/game/game.h"
#include "sim/game/scene.h"
#include "sim/gpu/compute.h"
#include "tools/luxara-sim/frame_options.h"
#include "tools/luxara-sim/game_registry.h"
#include "tools/luxara-sim/pictures.h"

namespace luxara::sim_tool {

struct GameRun {
  const FrameOptions& frame;
  const GameOptions& game;
  uint32_t dxgi_color_space;
  float display_peak_nits;
  std::string out_dir;
  // The scene from --scene, already fitted to the frame; null for the built-in scene.
  const sim::game::SceneImage* scene;
};

// Loads --scene and fits it into the frame's shape, and says what was loaded and what the
// loading did to it on `out`. Nothing, with `error` saying why, for a picture it cannot use.
std::optional<sim::game::SceneImage> LoadFittedScene(const FrameOptions& frame, std::FILE* out,
                                                     std::string& error);

// How the run's display shows the frame, for its preview.
PreviewDisplay PreviewDisplayOf(const GameRun& run);

// What one run of the game left: its last frame and what the device saw.
struct GameResult {
  sim::game::PresentedFrame frame;
  // The first frame apart: it also pays the Vulkan driver's compiling of the programs, which
  // takes longer than the passes themselves when its shader cache is cold.
  double first_frame_seconds = 0.0;
  // Over the frames after the first; 0 with one frame.
  double seconds_per_frame = 0.0;
  uint32_t frames = 0;
  std::vector<sim::game::ProgramOutcome> programs;
  uint32_t root_signature_params = 0;
  std::vector<sim::ReceivedConstants> last_frame_constants;
};

// Starts the game on `gpu` with the run's scene and renders the frames asked for; then, when
// given, `after_frames` plays on with the game before it ends (and fails the run by returning
// false). Nothing, with a message on `err`, when anything failed.
std::optional<GameResult> RenderGame(
    const GameRun& run, sim::gpu::ComputeContext& gpu, std::FILE* err,
    const std::function<bool(sim::game::Game&)>& after_frames = nullptr);

// Writes "<stem>.png", "<stem>-preview.png" and "<stem>-heatmap.png" into the run's folder and
// says where they are. On failure no picture of the three is left behind.
bool WriteFramePictures(const sim::game::PresentedFrame& frame, PreviewDisplay preview_display,
                        const std::string& out_dir, const std::string& stem, std::FILE* out,
                        std::FILE* err);

// The frame's size, the device, the time of the first frame and per frame after it, its peak
// and average nits.
void PrintFrameReport(const char* title, const GameRun& run, const GameResult& result,
                      const std::string& device_name, std::FILE* out);

// The game's own frame, and the GPU it was rendered on, which the add-on's run uses too.
struct GameOwnFrame {
  std::unique_ptr<sim::gpu::ComputeContext> gpu;
  GameResult result;
};

// Without the add-on (before it is loaded, or with --no-addon): renders the game's own frame,
// prints its figures and writes the "vanilla" pictures. Nothing (with a message on `err`) when
// anything failed.
std::optional<GameOwnFrame> RunGameOwnFrame(const GameRun& run, std::FILE* out, std::FILE* err);

}  // namespace luxara::sim_tool
