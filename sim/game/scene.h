// The scene the game renders: linear BT.709 colour in the game's scene units (1.0 is diffuse
// white), either the built-in one or a picture from a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace luxara::sim::game {

inline constexpr uint32_t kMaxSceneSide = 16384;

struct SceneImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<float> rgba;  // width x height texels, rows top to bottom
};

// A scene that shows what the add-on changes: a sky far above paper white, a sun and saturated
// lamps in the thousands of nits, a grey ramp, diffuse-white and 18% grey patches, deep
// shadows. The HUD is the UI layer's (textures.h).
SceneImage BuiltInScene(uint32_t width, uint32_t height);

// Where the built-in scene's patches are, in texture coordinates of their centres.
inline constexpr float kWhitePatchCentre[2] = {0.42f, 0.5f};
inline constexpr float kGreyPatchCentre[2] = {0.58f, 0.5f};
inline constexpr float kGreyPatchValue = 0.18f;

// PNG pictures are sRGB; their white (1.0) becomes this scene value.
inline constexpr float kPngWhiteSceneValue = 1.0f;

// Loads an OpenEXR (.exr), Radiance (.hdr) or 8/16-bit PNG (.png) picture by its extension.
// Nothing, with `error` saying why, for a missing, truncated or corrupt file, an unknown
// extension, or a size of 0 or above kMaxSceneSide on a side.
std::optional<SceneImage> LoadScene(const std::string& path, std::string& error);

}  // namespace luxara::sim::game
