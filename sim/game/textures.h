// The game's textures besides the scene, made on the CPU the way the game's earlier passes would
// leave them: bloom and the lens-flare images from the scene's bright parts, the two noise
// textures, the grading LUTs, and the UI layer with its text and translucent HUD.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/game/scene.h"

namespace luxara::sim::game {

// An RGBA32F picture of any size (the passes sample it with normalised coordinates).
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> rgba;
};

inline constexpr uint32_t kGradingLutSize = 32;
// Effects work at a quarter of the scene's resolution, as games do.
inline constexpr uint32_t kEffectDownscale = 4;

// Blurred glow of what lies above the bloom threshold.
Picture MakeBloom(const SceneImage& scene);
// The flare added as is: faint streaks from the brightest light.
Picture MakeFlare(const SceneImage& scene);
// What the flare ghosts are made from: the bright parts, small, soft and faint.
Picture MakeGhostSource(const SceneImage& scene);
// r: hue offset, g: ghost intensity (dust on the lens); smooth and seamless.
Picture MakeFlareNoise();
// Film-grain noise around the neutral 0.5.
Picture MakeGrainNoise();
// 32^3 grading LUTs over 0..1: the identity and a warm grade.
Picture MakeIdentityLut();
Picture MakeWarmLut();
// The UI layer, premultiplied: a translucent HUD panel with text, and a crosshair.
Picture MakeUiLayer(uint32_t width, uint32_t height);

}  // namespace luxara::sim::game
