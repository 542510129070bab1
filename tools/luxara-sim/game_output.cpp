/*
 * Takes a run from its options to rendered frames, figures and picture files. RunGameOwnFrame
 * opens the GPU, calls RenderGame and hands the GPU on with the result, so that a later RenderGame
 * can use the same device. RenderGame creates a new game for each call and copies out what the
 * reports need before that game is destroyed. Failures travel up as an empty optional or false,
 * with the message already printed, except in LoadFittedScene, which leaves its error to the
 * caller.
 */
#include "tools/luxara-sim/game_output.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "sim/device/device_log.h"
#include "sim/device/display.h"
#include "sim/gpu/compute.h"
#include "sim/host/sim_host.h"
#include "tools/luxara-sim/pictures.h"
#include "tools/luxara-sim/progress.h"

namespace luxara::sim_tool {
namespace {

namespace game = sim::game;

// Gathers the settings from the frame options, the game options and the display values of the run.
// A setting not assigned here keeps the default of GameSettings.
game::GameSettings SettingsOf(const GameRun& run) {
  game::GameSettings settings;
  settings.width = run.frame.width;
  settings.height = run.frame.height;
  settings.dxgi_color_space = run.dxgi_color_space;
  settings.display_peak_nits = run.display_peak_nits;
  settings.menu_peak_nits = run.game.menu_peak_nits;
  settings.bloom = run.game.bloom;
  settings.chromatic_aberration = run.game.chromatic_aberration;
  settings.vignette = run.game.vignette;
  settings.lens_flare = run.game.lens_flare;
  settings.lut_builder = run.frame.lut_builder;
  settings.lut_weights = run.frame.lut_weights;
  settings.back_buffer_unordered_access = run.frame.back_buffer_unordered_access;
  return settings;
}

}  // namespace

std::optional<game::SceneImage> LoadFittedScene(const FrameOptions& frame, std::FILE* out,
                                                std::string& error) {
  ShowStep("loading the scene " + frame.scene);
  std::optional<game::LoadedScene> loaded = game::LoadScene(frame.scene, error);
  // Ends the progress display before the result is tested, so that it is closed on failure too.
  EndSteps();
  if (!loaded) {
    return std::nullopt;
  }
  // Reports the size of the picture as loaded, so it has to come before the image is moved into
  // the fitting below.
  std::fprintf(out, "scene: %s, %u x %u\n", frame.scene.c_str(), loaded->image.width,
               loaded->image.height);
  std::string fitted;
  game::SceneImage scene =
      game::FitSceneToFrame(std::move(loaded->image), frame.width, frame.height, fitted);
  // An empty text means the fitting has nothing to report; otherwise its note follows those of the
  // loading.
  if (!fitted.empty()) {
    loaded->notes.push_back(fitted);
  }
  for (const std::string& note : loaded->notes) {
    std::fprintf(out, "  %s\n", note.c_str());
  }
  return scene;
}

bool WriteFramePictures(const game::PresentedFrame& frame, PreviewDisplay preview_display,
                        const std::string& out_dir, const std::string& stem, std::FILE* out,
                        std::FILE* err) {
  const std::filesystem::path dir(out_dir);
  const std::string hdr = (dir / (stem + ".png")).string();
  const std::string preview = (dir / (stem + "-preview.png")).string();
  const std::string heat_map = (dir / (stem + "-heatmap.png")).string();
  ShowStep("writing the " + stem + " pictures");
  std::string error;
  // The chain stops at the first failure, so error holds the message of the picture that failed.
  const bool written = WriteHdrPng(frame, hdr, error) &&
                       WritePreviewPng(frame, preview_display, preview, error) &&
                       WriteHeatMapPng(frame, heat_map, error);
  EndSteps();
  if (!written) {
    // All three paths are removed, whichever write failed. If the preview fails, this deletes the
    // finished HDR picture and also a heat map left there by an earlier run. A path that does not
    // exist is no error, and other removal errors are dropped so that the first message stands.
    std::error_code ignored;
    for (const std::string& path : {hdr, preview, heat_map}) {
      std::filesystem::remove(path, ignored);
    }
    std::fprintf(err, "luxara-sim: %s\n", error.c_str());
    return false;
  }
  std::fprintf(out, "frame: %s (PQ BT.2020, cICP)\npreview: %s\nheat map: %s\n", hdr.c_str(),
               preview.c_str(), heat_map.c_str());
  return true;
}

// Only the HDR10 and scRGB colour spaces count as HDR; every other value gets the SDR preview.
PreviewDisplay PreviewDisplayOf(const GameRun& run) {
  const bool hdr = run.dxgi_color_space == sim::kDxgiColorSpaceHdr10 ||
                   run.dxgi_color_space == sim::kDxgiColorSpaceScRgb;
  return hdr ? PreviewDisplay::kHdr : PreviewDisplay::kSdr;
}

std::optional<GameResult> RenderGame(const GameRun& run, sim::gpu::ComputeContext& gpu,
                                     std::FILE* err,
                                     const std::function<bool(game::Game&)>& after_frames) {
  // What the device refuses goes to the host's log, as the host's own lines do.
  sim::SetDeviceLogSink(
      [](int level, const std::string& line) { sim::HostLogMessage(level, line); });
  // Filled only when the run brings no scene, so exactly one of built_in and run.scene is there
  // for Create below.
  std::optional<game::SceneImage> built_in;
  if (run.scene == nullptr) {
    built_in = game::BuiltInScene(run.frame.width, run.frame.height);
  }
  ShowStep("starting the game: its textures and programs");
  std::string error;
  std::unique_ptr<game::Game> game =
      game::Game::Create(gpu, SettingsOf(run), built_in ? *built_in : *run.scene, error);
  EndSteps();
  if (!game) {
    std::fprintf(err, "luxara-sim: the game could not start: %s\n", error.c_str());
    return std::nullopt;
  }
  GameResult result;
  result.frames = FramesToRender(run.frame);
  // Sums the frames after the first. With times of 0.9, 0.02, 0.03 and 0.04 s, the first frame is
  // reported as 0.9 and the others as 0.09 / 3 = 0.03 s per frame.
  double later_seconds = 0.0;
  for (uint32_t i = 0; i < result.frames; ++i) {
    ShowStep("rendering frame " + std::to_string(i + 1) + " of " + std::to_string(result.frames));
    double seconds = 0.0;
    const bool rendered = game->RenderFrame(&seconds);
    EndSteps();
    if (!rendered) {
      std::fprintf(err, "luxara-sim: frame %u failed (see the log)\n", i + 1);
      return std::nullopt;
    }
    (i == 0 ? result.first_frame_seconds : later_seconds) += seconds;
  }
  // With a single frame the divisor would be 0, so seconds_per_frame keeps its 0.
  if (result.frames > 1) {
    result.seconds_per_frame = later_seconds / (result.frames - 1);
  }
  // Everything is read out before after_frames runs, because the callback may go on rendering with
  // the same game. The result then describes the frames counted above and not the callback's.
  result.frame = game->ReadPresented();
  result.programs = game->Programs();
  result.root_signature_params = game->RootSignatureParamCount();
  result.last_frame_constants = game->LastFrameConstants();
  // An empty function is skipped. A callback that returns false discards the whole result,
  // although the frames themselves were rendered.
  if (after_frames && !after_frames(*game)) {
    return std::nullopt;
  }
  return result;
}

void PrintFrameReport(const char* title, const GameRun& run, const GameResult& result,
                      const std::string& device_name, std::FILE* out) {
  std::fprintf(out, "%s: game frame %u x %u on %s, %u frame%s: the game's passes took ", title,
               run.frame.width, run.frame.height, device_name.c_str(), result.frames,
               result.frames == 1 ? "" : "s");
  // With one frame there is no later average to print, so the line gives only the first frame's
  // time.
  if (result.frames > 1) {
    std::fprintf(out, "%.1f ms per frame after the first, %.1f ms in the first",
                 1000.0 * result.seconds_per_frame, 1000.0 * result.first_frame_seconds);
  } else {
    std::fprintf(out, "%.1f ms", 1000.0 * result.first_frame_seconds);
  }
  std::fprintf(out, " (which may include the driver's compiling of the programs)\n");
  std::fprintf(out, "peak luminance: %.0f nits, average %.1f nits\n", PeakLuminance(result.frame),
               AverageLuminance(result.frame));
}

std::optional<GameOwnFrame> RunGameOwnFrame(const GameRun& run, std::FILE* out, std::FILE* err) {
  sim::gpu::OpenResult opened = sim::gpu::ComputeContext::Open();
  if (!opened.context) {
    std::fprintf(err, "luxara-sim: no Vulkan compute device: %s\n", opened.error.c_str());
    return std::nullopt;
  }
  std::optional<GameResult> result = RenderGame(run, *opened.context, err);
  if (!result) {
    return std::nullopt;
  }
  PrintFrameReport("the game's own frame", run, *result, opened.context->DeviceName(), out);
  if (!WriteFramePictures(result->frame, PreviewDisplayOf(run), run.out_dir, "vanilla", out, err)) {
    return std::nullopt;
  }
  // The game that used the context was destroyed when RenderGame returned, so ownership can move
  // to the caller here.
  return GameOwnFrame{std::move(opened.context), std::move(*result)};
}

}  // namespace luxara::sim_tool
