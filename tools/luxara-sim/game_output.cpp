#include "tools/luxara-sim/game_output.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "sim/device/device_log.h"
#include "sim/gpu/compute.h"
#include "sim/host/sim_host.h"
#include "tools/luxara-sim/pictures.h"

namespace luxara::sim_tool {
namespace {

namespace game = sim::game;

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
  return settings;
}

// A progress line that rewrites itself, only when stderr is a terminal.
void ShowProgress(uint32_t done, uint32_t total, std::FILE* err) {
  static const bool terminal = isatty(fileno(stderr)) != 0;
  if (!terminal || total < 2 || err != stderr) {
    return;
  }
  std::fprintf(err, "\rframe %u/%u", done, total);
  if (done == total) {
    std::fputc('\n', err);
  }
  std::fflush(err);
}

}  // namespace

bool WriteFramePictures(const game::PresentedFrame& frame, const std::string& out_dir,
                        const std::string& stem, std::FILE* out, std::FILE* err) {
  const std::filesystem::path dir(out_dir);
  const std::string hdr = (dir / (stem + ".png")).string();
  const std::string preview = (dir / (stem + "-preview.png")).string();
  const std::string heat_map = (dir / (stem + "-heatmap.png")).string();
  std::string error;
  if (!WriteHdrPng(frame, hdr, error) || !WritePreviewPng(frame, preview, error) ||
      !WriteHeatMapPng(frame, heat_map, error)) {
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

std::optional<GameResult> RenderGame(const GameRun& run, sim::gpu::ComputeContext& gpu,
                                     std::FILE* err) {
  // What the device refuses goes to the host's log, as the host's own lines do.
  sim::SetDeviceLogSink(
      [](int level, const std::string& line) { sim::HostLogMessage(level, line); });
  std::optional<game::SceneImage> scene;
  if (run.frame.scene.empty()) {
    scene = game::BuiltInScene(run.frame.width, run.frame.height);
  } else {
    std::string error;
    scene = game::LoadScene(run.frame.scene, error);
    if (!scene) {
      std::fprintf(err, "luxara-sim: --scene: %s\n", error.c_str());
      return std::nullopt;
    }
  }
  std::string error;
  std::unique_ptr<game::Game> game = game::Game::Create(gpu, SettingsOf(run), *scene, error);
  if (!game) {
    std::fprintf(err, "luxara-sim: the game could not start: %s\n", error.c_str());
    return std::nullopt;
  }
  GameResult result;
  result.frames = FramesToRender(run.frame);
  double later_seconds = 0.0;
  for (uint32_t i = 0; i < result.frames; ++i) {
    double seconds = 0.0;
    if (!game->RenderFrame(&seconds)) {
      std::fprintf(err, "luxara-sim: frame %u failed (see the log)\n", i + 1);
      return std::nullopt;
    }
    (i == 0 ? result.first_frame_seconds : later_seconds) += seconds;
    ShowProgress(i + 1, result.frames, err);
  }
  if (result.frames > 1) {
    result.seconds_per_frame = later_seconds / (result.frames - 1);
  }
  result.frame = game->ReadPresented();
  result.programs = game->Programs();
  result.root_signature_params = game->RootSignatureParamCount();
  result.last_frame_constants = game->LastFrameConstants();
  return result;
}

void PrintFrameReport(const char* title, const GameRun& run, const GameResult& result,
                      const std::string& device_name, std::FILE* out) {
  std::fprintf(out, "%s: game frame %u x %u on %s, %u frame%s: the game's passes took ", title,
               run.frame.width, run.frame.height, device_name.c_str(), result.frames,
               result.frames == 1 ? "" : "s");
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
  if (!WriteFramePictures(result->frame, run.out_dir, "vanilla", out, err)) {
    return std::nullopt;
  }
  return GameOwnFrame{std::move(opened.context), std::move(*result)};
}

}  // namespace luxara::sim_tool
