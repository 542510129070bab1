// The built-in scene.
#include <algorithm>
#include <cmath>

#include "sim/game/scene.h"

namespace luxara::sim::game {
namespace {

struct Rgb {
  float r, g, b;
};

// Scene values of the parts, with what they stand for.
constexpr Rgb kZenith = {2.4f, 3.6f, 7.0f};   // deep blue sky, several times paper white
constexpr Rgb kHorizon = {5.0f, 5.6f, 6.4f};  // hazy horizon, brighter still
constexpr Rgb kSun = {44.0f, 42.0f, 38.0f};   // at the top of the game's LUT range
constexpr float kSunHalo = 12.0f;
constexpr Rgb kLamps[3] = {{28.0f, 1.2f, 0.4f}, {0.8f, 22.0f, 2.0f}, {0.6f, 2.5f, 30.0f}};
constexpr Rgb kGround = {0.06f, 0.055f, 0.05f};
constexpr float kDeepShadow = 0.0015f;
constexpr float kRampLowLog2 = -10.0f;  // 16 steps, 2^-10 .. 2^5
constexpr float kRampHighLog2 = 5.0f;
constexpr int kRampSteps = 16;

struct Canvas {
  uint32_t width, height;
  std::vector<float>& rgba;
  void Set(uint32_t x, uint32_t y, Rgb c) {
    float* texel = &rgba[(size_t{y} * width + x) * 4];
    texel[0] = c.r;
    texel[1] = c.g;
    texel[2] = c.b;
    texel[3] = 1.0f;
  }
  // Fills the rectangle given in texture coordinates.
  template <class F>
  void Fill(float u0, float v0, float u1, float v1, F colour_at) {
    const auto x0 = static_cast<uint32_t>(u0 * width), x1 = static_cast<uint32_t>(u1 * width);
    const auto y0 = static_cast<uint32_t>(v0 * height), y1 = static_cast<uint32_t>(v1 * height);
    for (uint32_t y = y0; y < std::min(y1, height); ++y) {
      for (uint32_t x = x0; x < std::min(x1, width); ++x) {
        Set(x, y, colour_at((x + 0.5f) / width, (y + 0.5f) / height));
      }
    }
  }
  void Disc(float u, float v, float radius, Rgb core, float halo) {
    const float aspect = static_cast<float>(width) / height;
    Fill(u - 3 * radius / aspect, v - 3 * radius, u + 3 * radius / aspect, v + 3 * radius,
         [&](float x, float y) {
           const float d = std::hypot((x - u) * aspect, y - v) / radius;
           const Rgb under = At(x, y);
           if (d <= 1.0f) {
             return core;
           }
           const float glow = halo * std::exp(-3.0f * (d - 1.0f));
           return Rgb{under.r + glow * core.r / (core.r + core.g + core.b) * 3,
                      under.g + glow * core.g / (core.r + core.g + core.b) * 3,
                      under.b + glow * core.b / (core.r + core.g + core.b) * 3};
         });
  }
  Rgb At(float u, float v) const {
    const auto x = std::min(static_cast<uint32_t>(u * width), width - 1);
    const auto y = std::min(static_cast<uint32_t>(v * height), height - 1);
    const float* texel = &rgba[(size_t{y} * width + x) * 4];
    return {texel[0], texel[1], texel[2]};
  }
};

Rgb Mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace

SceneImage BuiltInScene(uint32_t width, uint32_t height) {
  SceneImage scene{width, height, std::vector<float>(size_t{width} * height * 4, 1.0f)};
  Canvas canvas{width, height, scene.rgba};
  // Sky above the horizon at 0.36, ground below it, darker towards the bottom.
  canvas.Fill(0, 0, 1, 0.36f, [](float, float v) { return Mix(kZenith, kHorizon, v / 0.36f); });
  canvas.Fill(0, 0.36f, 1, 1, [](float u, float v) {
    const float shade = 1.0f - 0.6f * (v - 0.36f) / 0.64f;
    return Rgb{kGround.r * shade, kGround.g * shade, kGround.b * (shade + 0.1f * u)};
  });
  // Deep shadows under a wall on the right.
  canvas.Fill(0.62f, 0.74f, 0.97f, 0.97f, [](float u, float) {
    const float v = kDeepShadow * (1.0f + 2.0f * u);
    return Rgb{v, v, v * 1.2f};
  });
  canvas.Disc(0.8f, 0.14f, 0.035f, kSun, kSunHalo);
  for (int i = 0; i < 3; ++i) {
    canvas.Disc(0.12f + 0.1f * i, 0.44f, 0.012f, kLamps[i], 2.0f);
  }
  // Diffuse white and 18% grey patches, with a mid-grey surround.
  canvas.Fill(0.36f, 0.42f, 0.64f, 0.58f, [](float, float) { return Rgb{0.1f, 0.1f, 0.1f}; });
  const auto patch = [&](const float centre[2], float value) {
    canvas.Fill(centre[0] - 0.05f, centre[1] - 0.06f, centre[0] + 0.05f, centre[1] + 0.06f,
                [value](float, float) {
                  return Rgb{value, value, value};
                });
  };
  patch(kWhitePatchCentre, 1.0f);
  patch(kGreyPatchCentre, kGreyPatchValue);
  // A grey ramp in equal log2 steps across the frame.
  canvas.Fill(0.05f, 0.63f, 0.95f, 0.69f, [](float u, float) {
    const int step =
        std::clamp(static_cast<int>((u - 0.05f) / 0.9f * kRampSteps), 0, kRampSteps - 1);
    const float v =
        std::exp2(kRampLowLog2 + (kRampHighLog2 - kRampLowLog2) * step / (kRampSteps - 1));
    return Rgb{v, v, v};
  });
  return scene;
}

}  // namespace luxara::sim::game
