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

// A picture from a file, and what the loading did to it that the user should know: which part
// of a multi-part file it is, an alpha channel left out (the scene is opaque).
struct LoadedScene {
  SceneImage image;
  std::vector<std::string> notes;
};

// Loads an OpenEXR (.exr), Radiance (.hdr) or 8/16-bit PNG (.png) picture by its extension.
// `source` is FILE, or FILE:PART to choose a part of a multi-part OpenEXR file by its name or
// its number from 0 (without PART, the first part). Nothing, with `error` saying why, for a
// path that is not a readable file, a truncated or corrupt file (PNG chunks are checked against
// their CRC), an unknown extension or part, or a size of 0 or above kMaxSceneSide on a side.
std::optional<LoadedScene> LoadScene(const std::string& source, std::string& error);

// The scene with black bars added on two sides so that it has the frame's aspect: the passes
// sample the scene over the whole frame, so a picture of another shape would be stretched.
// A picture whose padded side would pass kMaxSceneSide is first halved as often as needed.
// `note` says what was done; it stays empty when the shapes already agree.
SceneImage FitSceneToFrame(SceneImage scene, uint32_t frame_width, uint32_t frame_height,
                           std::string& note);

}  // namespace luxara::sim::game
