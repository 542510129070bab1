#include "sim/game/textures.h"

#include <stb_easy_font.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace luxara::sim::game {
namespace {

constexpr float kBloomThreshold = 1.5f;
constexpr int kBlurRadius = 6;
// The ghost source's largest channel stays below kGhostLevel; the ghost intensity is kGhostHaze
// on clean glass and kGhostDust at the centre of a spot of dust (16 x intensity^8 of the squared
// source: 0.27 and 4.4).
constexpr float kGhostLevel = 0.25f;
constexpr float kGhostHaze = 0.6f;
constexpr float kGhostDust = 0.85f;

// A deterministic hash of two integers to 0..1.
float Hash(uint32_t x, uint32_t y) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}

// The largest half float: the game renders its scene and effects in half floats, so a scene value
// from a file beyond it (Radiance and OpenEXR reach 3.4e38) counts as this much light. Without the
// bound the flare's sums overflow to infinity, which the game's linear sampler reads as NaN.
constexpr float kHalfMax = 65504.0f;

// The scene's energy above `threshold`, averaged down by kEffectDownscale.
Picture BrightParts(const SceneImage& scene, float threshold) {
  Picture small{std::max(scene.width / kEffectDownscale, 1u),
                std::max(scene.height / kEffectDownscale, 1u),
                {}};
  small.rgba.assign(size_t{small.width} * small.height * 4, 0.0f);
  for (uint32_t y = 0; y < scene.height; ++y) {
    for (uint32_t x = 0; x < scene.width; ++x) {
      const float* c = &scene.rgba[(size_t{y} * scene.width + x) * 4];
      const uint32_t sx = std::min(x / kEffectDownscale, small.width - 1);
      const uint32_t sy = std::min(y / kEffectDownscale, small.height - 1);
      float* s = &small.rgba[(size_t{sy} * small.width + sx) * 4];
      for (int i = 0; i < 3; ++i) {
        s[i] += std::max(std::min(c[i], kHalfMax) - threshold, 0.0f) /
                (kEffectDownscale * kEffectDownscale);
      }
      s[3] = 1.0f;
    }
  }
  return small;
}

// A separable box blur, run twice (close to a Gaussian).
void Blur(Picture& picture, int radius) {
  std::vector<float> line;
  for (int pass = 0; pass < 4; ++pass) {
    const bool horizontal = pass % 2 == 0;
    const uint32_t lines = horizontal ? picture.height : picture.width;
    const uint32_t length = horizontal ? picture.width : picture.height;
    for (uint32_t l = 0; l < lines; ++l) {
      const auto at = [&](int i) -> float* {
        const uint32_t x = horizontal ? std::clamp<int>(i, 0, length - 1) : l;
        const uint32_t y = horizontal ? l : std::clamp<int>(i, 0, length - 1);
        return &picture.rgba[(size_t{y} * picture.width + x) * 4];
      };
      line.assign(size_t{length} * 3, 0.0f);
      for (int i = 0; i < static_cast<int>(length); ++i) {
        for (int k = -radius; k <= radius; ++k) {
          for (int c = 0; c < 3; ++c) {
            line[i * 3 + c] += at(i + k)[c] / (2 * radius + 1);
          }
        }
      }
      for (uint32_t i = 0; i < length; ++i) {
        std::copy(&line[i * 3], &line[i * 3 + 3], at(static_cast<int>(i)));
      }
    }
  }
}

template <class F>
Picture MakePicture(uint32_t width, uint32_t height, F colour_of) {
  Picture picture{width, height, {}};
  picture.rgba.reserve(size_t{width} * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const std::array<float, 4> c = colour_of(x, y);
      picture.rgba.insert(picture.rgba.end(), c.begin(), c.end());
    }
  }
  return picture;
}

template <class F>
Picture MakeLut(F grade) {
  const uint32_t n = kGradingLutSize;
  return MakePicture(n, n * n, [&](uint32_t x, uint32_t yz) {
    const float r = x / (n - 1.0f), g = (yz % n) / (n - 1.0f), b = (yz / n) / (n - 1.0f);
    return grade(r, g, b);
  });
}

// Premultiplied "over" of a colour with coverage `alpha` onto a UI texel.
void Over(float* texel, float r, float g, float b, float alpha) {
  texel[0] = r * alpha + texel[0] * (1 - alpha);
  texel[1] = g * alpha + texel[1] * (1 - alpha);
  texel[2] = b * alpha + texel[2] * (1 - alpha);
  texel[3] = alpha + texel[3] * (1 - alpha);
}

void FillRect(Picture& ui, int x0, int y0, int x1, int y1, float r, float g, float b, float a) {
  for (int y = std::max(y0, 0); y < std::min<int>(y1, ui.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min<int>(x1, ui.width); ++x) {
      Over(&ui.rgba[(size_t(y) * ui.width + x) * 4], r, g, b, a);
    }
  }
}

// Text through stb_easy_font's quads, each font unit `scale` pixels.
void DrawText(Picture& ui, int x, int y, const char* text, float scale) {
  static char buffer[64 * 1024];
  const int quads =
      stb_easy_font_print(0, 0, const_cast<char*>(text), nullptr, buffer, sizeof(buffer));
  const auto* vertices = reinterpret_cast<const float*>(buffer);
  for (int q = 0; q < quads; ++q) {
    const float* v = vertices + q * 16;  // 4 vertices of x, y, z, colour
    FillRect(ui, x + static_cast<int>(v[0] * scale), y + static_cast<int>(v[1] * scale),
             x + static_cast<int>(v[8] * scale), y + static_cast<int>(v[9] * scale), 0.95f, 0.97f,
             1.0f, 1.0f);
  }
}

}  // namespace

Picture MakeBloom(const SceneImage& scene) {
  Picture bloom = BrightParts(scene, kBloomThreshold);
  Blur(bloom, kBlurRadius);
  for (size_t i = 0; i < bloom.rgba.size(); ++i) {
    bloom.rgba[i] = i % 4 == 3 ? 1.0f : bloom.rgba[i] * 0.3f;
  }
  return bloom;
}

Picture MakeFlare(const SceneImage& scene) {
  Picture flare = BrightParts(scene, 20.0f);
  Blur(flare, 2);
  // Horizontal streaks from the brightest lights.
  Picture streaks = flare;
  for (uint32_t y = 0; y < flare.height; ++y) {
    for (uint32_t x = 0; x < flare.width; ++x) {
      float* out = &streaks.rgba[(size_t{y} * flare.width + x) * 4];
      for (int c = 0; c < 3; ++c) {
        float sum = 0.0f;
        for (int k = -24; k <= 24; k += 4) {
          const uint32_t sx = std::clamp<int>(int(x) + k, 0, flare.width - 1);
          sum +=
              flare.rgba[(size_t{y} * flare.width + sx) * 4 + c] * std::exp(-std::abs(k) / 12.0f);
        }
        out[c] = 0.02f * sum;
      }
      out[3] = 1.0f;
    }
  }
  return streaks;
}

Picture MakeGhostSource(const SceneImage& scene) {
  Picture ghost = BrightParts(scene, 15.0f);
  Blur(ghost, 8);
  // The pass squares this and multiplies it by up to 16: a game keeps it to a faint glow. Each
  // texel is scaled so that its largest channel m becomes m L / (L + m), below L, with its hue.
  for (size_t i = 0; i < ghost.rgba.size(); i += 4) {
    const float m = std::max({ghost.rgba[i], ghost.rgba[i + 1], ghost.rgba[i + 2]});
    for (size_t c = i; c < i + 3; ++c) {
      ghost.rgba[c] *= kGhostLevel / (kGhostLevel + m);
    }
  }
  return ghost;
}

Picture MakeFlareNoise() {
  // The pass samples it wrapped, at twice the screen's size, so it is smooth and seamless: the
  // hue offset drifts gently around none (0.5); the ghost intensity, which the pass takes to the
  // 8th power, is a faint haze with a few soft spots of dust on the lens.
  constexpr uint32_t kSize = 64;
  constexpr float kTurn = 6.2831853f / kSize;
  constexpr int kDustSpots = 7;
  return MakePicture(kSize, kSize, [&](uint32_t x, uint32_t y) {
    const float u = kTurn * static_cast<float>(x);
    const float v = kTurn * static_cast<float>(y);
    const float hue = 0.5f + 0.04f * (std::sin(u + 1.3f) * std::cos(2.0f * v + 0.4f) +
                                      0.5f * std::sin(3.0f * u - 2.0f * v));
    float dust = 0.0f;
    for (int i = 0; i < kDustSpots; ++i) {
      const float cx = kSize * Hash(i, 17), cy = kSize * Hash(29, i);
      const float radius = 4.0f + 5.0f * Hash(i, i + 3);
      // Distances across the wrap, so a spot at an edge continues on the other side.
      const float dx = std::remainder(static_cast<float>(x) - cx, static_cast<float>(kSize));
      const float dy = std::remainder(static_cast<float>(y) - cy, static_cast<float>(kSize));
      dust += std::exp(-(dx * dx + dy * dy) / (radius * radius));
    }
    const float intensity = std::min(kGhostHaze + (kGhostDust - kGhostHaze) * dust, 1.0f);
    return std::array<float, 4>{hue, intensity, 0.5f, 1.0f};
  });
}

Picture MakeGrainNoise() {
  return MakePicture(256, 256, [](uint32_t x, uint32_t y) {
    const float v = 0.5f + 0.35f * (Hash(x + 1000, y + 3) - 0.5f) * 2.0f;
    return std::array<float, 4>{v, v, v, 1.0f};
  });
}

Picture MakeIdentityLut() {
  return MakeLut([](float r, float g, float b) { return std::array<float, 4>{r, g, b, 1.0f}; });
}

Picture MakeWarmLut() {
  return MakeLut([](float r, float g, float b) {
    // Warmer, a little lifted blacks, cooler shadows pushed towards teal.
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    return std::array<float, 4>{std::min(1.0f, r * 1.06f + 0.01f), g * 1.0f + 0.005f,
                                std::min(1.0f, b * 0.86f + 0.03f * (1 - y)), 1.0f};
  });
}

Picture MakeUiLayer(uint32_t width, uint32_t height) {
  Picture ui{width, height, std::vector<float>(size_t{width} * height * 4, 0.0f)};
  // Laid out for 360 lines and scaled to the frame.
  const float scale = static_cast<float>(height) / 360.0f;
  const int margin = static_cast<int>(12 * scale);
  // A translucent panel at the bottom left with the ship's readouts.
  FillRect(ui, margin, static_cast<int>(height - 70 * scale), static_cast<int>(210 * scale),
           static_cast<int>(height) - margin, 0.05f, 0.12f, 0.2f, 0.55f);
  DrawText(ui, 2 * margin, static_cast<int>(height - 62 * scale), "HULL  87%", scale * 1.4f);
  DrawText(ui, 2 * margin, static_cast<int>(height - 44 * scale), "SHIELD 62%", scale * 1.4f);
  DrawText(ui, 2 * margin, static_cast<int>(height - 26 * scale), "VELOCITY 312 m/s", scale);
  DrawText(ui, margin, margin, "STARBOLT: HOLLOW ORBIT", scale * 1.2f);
  // A crosshair in the middle.
  const int cx = static_cast<int>(width / 2), cy = static_cast<int>(height / 2);
  const int arm = static_cast<int>(10 * scale), thick = std::max(1, static_cast<int>(scale));
  FillRect(ui, cx - arm, cy - thick, cx + arm, cy + thick, 1.0f, 0.85f, 0.3f, 0.9f);
  FillRect(ui, cx - thick, cy - arm, cx + thick, cy + arm, 1.0f, 0.85f, 0.3f, 0.9f);
  return ui;
}

}  // namespace luxara::sim::game
