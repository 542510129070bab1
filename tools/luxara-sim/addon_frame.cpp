/*
 * Renders the game again, on the GPU context its own frame was rendered on, and sets the two
 * frames side by side. RunGameOwnFrame must have succeeded first, because its result supplies both
 * that context and the left picture of the comparison. The figures are printed before any picture
 * is written, so a failed picture still leaves them on out.
 */
#include "tools/luxara-sim/addon_frame.h"

#include <filesystem>
#include <optional>
#include <string>

#include "tools/luxara-sim/compare_picture.h"
#include "tools/luxara-sim/injection_report.h"
#include "tools/luxara-sim/overlay_output.h"

namespace luxara::sim_tool {

bool RunGameWithAddon(const GameRun& run, const SettingsOptions& settings, GameOwnFrame& game_own,
                      const sim::imgui::Image& settings_panel, std::FILE* out, std::FILE* err) {
  sim::gpu::ComputeContext& gpu = *game_own.gpu;
  // The panel drawn over the running game replaces the one drawn before it, which could not show
  // the analysis's figures.
  sim::imgui::Image panel = settings_panel;
  // The callback runs after RenderGame has read out the last frame, so what it does with the game
  // no longer changes the frame compared below.
  const std::optional<GameResult> result = RenderGame(run, gpu, err, [&](sim::game::Game& game) {
    return RunPanelOverGame(game, run.out_dir, out, err, panel);
  });
  if (!result) {
    return false;
  }
  PrintInjectionSummary(*result, out);
  PrintFrameReport("with Luxara", run, *result, gpu.DeviceName(), out);
  // A block that cannot be printed fails the run only at the return; the pictures are still
  // written.
  bool ok = !settings.print_block || PrintPushedBlock(*result, out, err);
  const PreviewDisplay display = PreviewDisplayOf(run);
  if (!WriteFramePictures(result->frame, display, run.out_dir, "frame", out, err)) {
    return false;
  }
  const std::string compare = (std::filesystem::path(run.out_dir) / "compare.png").string();
  std::string error;
  if (!WriteComparePng(game_own.result.frame, result->frame, display, panel, compare, error)) {
    std::fprintf(err, "luxara-sim: %s\n", error.c_str());
    return false;
  }
  std::fprintf(out, "compare: %s (the game's own frame, with Luxara, the panel)\n",
               compare.c_str());
  return ok;
}

}  // namespace luxara::sim_tool
