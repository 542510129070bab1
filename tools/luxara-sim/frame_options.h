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
  uint32_t frames = 1;
  // A picture to render instead of the built-in scene (.exr, .hdr or .png).
  std::string scene;
  uint32_t width = 1920;
  uint32_t height = 1080;
  sim::game::LutBuilder lut_builder = sim::game::LutBuilder::kBlend2;
  std::array<float, 4> lut_weights = sim::game::GameSettings{}.lut_weights;
};

// Each returns an error text, or empty when the value was taken.
std::string ParseFrames(const std::string& text, uint32_t& frames);
std::string ParseSize(const std::string& text, uint32_t& width, uint32_t& height);
std::string ParseLutBuilder(const std::string& text, sim::game::LutBuilder& builder);
std::string ParseLutWeights(const std::string& text, std::array<float, 4>& weights);

}  // namespace luxara::sim_tool
