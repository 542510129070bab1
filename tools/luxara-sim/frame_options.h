// luxara-sim's options for the game's frames: whether the add-on is loaded, how many frames,
// the scene, the frame size and the game's LUT builder.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/game/game.h"

namespace luxara::sim_tool {

struct FrameOptions {
  // Render the game's own frame, without loading the add-on (and without its panel).
  bool no_addon = false;
  // 0: not asked for. With the add-on loaded the game renders only when asked (--frames or
  // --scene); without it (--no-addon) it always renders, one frame unless asked for more.
  uint32_t frames = 0;
  // A picture to render instead of the built-in scene (.exr, .hdr or .png), as FILE or
  // FILE:PART for a part of a multi-part .exr.
  std::string scene;
  uint32_t width = 1920;
  uint32_t height = 1080;
  sim::game::LutBuilder lut_builder = sim::game::LutBuilder::kBlend2;
  std::array<float, 4> lut_weights = sim::game::GameSettings{}.lut_weights;
  // Back buffers a shader may write (false: as a Direct3D 12 swap chain makes them).
  bool back_buffer_unordered_access = true;
};

inline bool GameFramesRequested(const FrameOptions& options) {
  return options.no_addon || options.frames > 0 || !options.scene.empty();
}
inline uint32_t FramesToRender(const FrameOptions& options) {
  return options.frames > 0 ? options.frames : 1;
}

// Each returns an error text, or empty when the value was taken.
std::string ParseFrames(const std::string& text, uint32_t& frames);
std::string ParseSize(const std::string& text, uint32_t& width, uint32_t& height);
std::string ParseLutBuilder(const std::string& text, sim::game::LutBuilder& builder);
std::string ParseLutWeights(const std::string& text, std::array<float, 4>& weights);

}  // namespace luxara::sim_tool
