/*
 * Turns the game options into DWORD values in a simulated registry and publishes them as
 * registry.txt in the output folder. The Registry object ends with the call, so the published file
 * carries the values onward. Switches become 1 or 0, and the peak is rounded, so 1000 nits becomes
 * 1000000.
 */
#include "tools/luxara-sim/game_registry.h"

#include <cmath>
#include <filesystem>

#include "sim/device/registry.h"

namespace luxara::sim_tool {

bool PublishGameRegistry(const GameOptions& options, const std::string& out_dir,
                         std::string& error) {
  sim::Registry registry;
  registry.SetDword(sim::kGameGraphicsKey, "Bloom", options.bloom ? 1 : 0);
  registry.SetDword(sim::kGameGraphicsKey, "ChromaticAberration",
                    options.chromatic_aberration ? 1 : 0);
  registry.SetDword(sim::kGameGraphicsKey, "Vignette", options.vignette ? 1 : 0);
  // The game stores its menu peak in thousandths of a nit.
  registry.SetDword(sim::kGameGraphicsKey, "HDRMaxNits",
                    static_cast<uint32_t>(std::lround(options.menu_peak_nits * 1000.0)));
  const std::string path = (std::filesystem::path(out_dir) / "registry.txt").string();
  if (!registry.Publish(path)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace luxara::sim_tool
