// Fitting a scene picture into the frame's shape.
#include <algorithm>
#include <cmath>

#include "sim/game/scene.h"

namespace luxara::sim::game {
namespace {

// Shapes closer than this are taken as the same: the bars would be under a pixel wide.
constexpr double kSameAspect = 0.005;

// Each output texel the mean of a 2 x 2 block (the last row or column repeats on odd sides).
SceneImage Halved(const SceneImage& scene) {
  // Sides round down but stay at least 1: 5 x 1 becomes 2 x 1.
  SceneImage half{std::max(scene.width / 2, 1u), std::max(scene.height / 2, 1u), {}};
  half.rgba.resize(size_t{half.width} * half.height * 4);
  for (uint32_t y = 0; y < half.height; ++y) {
    for (uint32_t x = 0; x < half.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        float sum = 0.0f;
        for (uint32_t dy = 0; dy < 2; ++dy) {
          for (uint32_t dx = 0; dx < 2; ++dx) {
            // The clamp takes effect only on a side of 1 texel, which is then sampled twice; on
            // longer sides x * 2 + 1 is already in range.
            const uint32_t sx = std::min(x * 2 + dx, scene.width - 1);
            const uint32_t sy = std::min(y * 2 + dy, scene.height - 1);
            sum += scene.rgba[(size_t{sy} * scene.width + sx) * 4 + c];
          }
        }
        half.rgba[(size_t{y} * half.width + x) * 4 + c] = sum * 0.25f;
      }
    }
  }
  return half;
}

struct Padded {
  uint32_t width;
  uint32_t height;
};

// Grows one side and keeps the other, so the result is at least as large as the scene both ways.
// For a 16:9 frame, 1000 x 1000 becomes 1778 x 1000 and 2000 x 500 becomes 2000 x 1125.
Padded PaddedSize(const SceneImage& scene, double frame_aspect) {
  const double aspect = static_cast<double>(scene.width) / scene.height;
  if (aspect < frame_aspect) {
    return {static_cast<uint32_t>(std::lround(scene.height * frame_aspect)), scene.height};
  }
  return {scene.width, static_cast<uint32_t>(std::lround(scene.width / frame_aspect))};
}

}  // namespace

SceneImage FitSceneToFrame(SceneImage scene, uint32_t frame_width, uint32_t frame_height,
                           std::string& note) {
  note.clear();
  // Both aspects are quotients, so the sides of the frame and of the scene must be above 0.
  const double frame_aspect = static_cast<double>(frame_width) / frame_height;
  const double aspect = static_cast<double>(scene.width) / scene.height;
  // The difference is relative: 1366 x 768 in a 1920 x 1080 frame is off by about 0.0005 and is
  // returned unchanged.
  if (std::abs(aspect / frame_aspect - 1.0) < kSameAspect) {
    return scene;
  }
  const uint32_t original_width = scene.width, original_height = scene.height;
  // It is the padded size that must fit, not the picture's. 16384 x 16384 would need 29127 x 16384
  // in a 16:9 frame; halved once, it needs 14564 x 8192.
  while (std::max(PaddedSize(scene, frame_aspect).width, PaddedSize(scene, frame_aspect).height) >
         kMaxSceneSide) {
    scene = Halved(scene);
  }
  const Padded padded = PaddedSize(scene, frame_aspect);
  SceneImage fitted{padded.width, padded.height, {}};
  fitted.rgba.assign(size_t{fitted.width} * fitted.height * 4, 0.0f);
  // The bars are opaque black, in keeping with the opaque scene.
  for (size_t i = 3; i < fitted.rgba.size(); i += 4) {
    fitted.rgba[i] = 1.0f;
  }
  // One of the two offsets is 0, since only one side grew. An odd remainder puts the extra texel
  // on the right or at the bottom: 777 splits into 388 and 389.
  const uint32_t left = (padded.width - scene.width) / 2;
  const uint32_t top = (padded.height - scene.height) / 2;
  for (uint32_t y = 0; y < scene.height; ++y) {
    std::copy_n(scene.rgba.begin() + static_cast<std::ptrdiff_t>(size_t{y} * scene.width * 4),
                size_t{scene.width} * 4,
                fitted.rgba.begin() +
                    static_cast<std::ptrdiff_t>((size_t{top + y} * fitted.width + left) * 4));
  }
  note = "the " + std::to_string(original_width) + " x " + std::to_string(original_height) +
         " picture keeps its shape in the " + std::to_string(frame_width) + " x " +
         std::to_string(frame_height) + " frame, with black bars " +
         (left > 0 ? "left and right" : "above and below");
  if (scene.width != original_width) {
    note += " (shown at " + std::to_string(scene.width) + " x " + std::to_string(scene.height) +
            " to fit the largest texture)";
  }
  return fitted;
}

}  // namespace luxara::sim::game
