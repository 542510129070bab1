// Scenes from files: OpenEXR through the OpenEXR library, Radiance HDR and PNG through stb_image.
#include <ImfArray.h>
#include <ImfRgbaFile.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "sim/game/scene.h"

namespace luxara::sim::game {
namespace {

bool SizeFits(int width, int height, std::string& error) {
  if (width <= 0 || height <= 0 || width > static_cast<int>(kMaxSceneSide) ||
      height > static_cast<int>(kMaxSceneSide)) {
    error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
            "; each side must be 1 to " + std::to_string(kMaxSceneSide);
    return false;
  }
  return true;
}

float SrgbDecode(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

std::optional<SceneImage> LoadExr(const std::string& path, std::string& error) {
  try {
    Imf::RgbaInputFile file(path.c_str());
    const Imath::Box2i window = file.dataWindow();
    const int width = window.max.x - window.min.x + 1;
    const int height = window.max.y - window.min.y + 1;
    if (!SizeFits(width, height, error)) {
      return std::nullopt;
    }
    Imf::Array2D<Imf::Rgba> pixels(height, width);
    file.setFrameBuffer(&pixels[0][0] - window.min.x - window.min.y * width, 1, width);
    file.readPixels(window.min.y, window.max.y);
    SceneImage scene{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
    scene.rgba.reserve(size_t{scene.width} * scene.height * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Imf::Rgba& p = pixels[y][x];
        for (const float c : {float(p.r), float(p.g), float(p.b)}) {
          scene.rgba.push_back(std::isfinite(c) ? std::max(c, 0.0f) : 0.0f);
        }
        scene.rgba.push_back(1.0f);
      }
    }
    return scene;
  } catch (const std::exception& exception) {
    error = exception.what();
    return std::nullopt;
  }
}

struct StbFree {
  void operator()(void* data) const { stbi_image_free(data); }
};

std::optional<SceneImage> LoadHdr(const std::string& path, std::string& error) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<float, StbFree> data(stbi_loadf(path.c_str(), &width, &height, &channels, 4));
  if (!data) {
    error = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unreadable";
    return std::nullopt;
  }
  if (!SizeFits(width, height, error)) {
    return std::nullopt;
  }
  SceneImage scene{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
  scene.rgba.assign(data.get(), data.get() + size_t{scene.width} * scene.height * 4);
  for (size_t i = 3; i < scene.rgba.size(); i += 4) {
    scene.rgba[i] = 1.0f;
  }
  return scene;
}

std::optional<SceneImage> LoadPng(const std::string& path, std::string& error) {
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<uint16_t, StbFree> data(
      stbi_load_16(path.c_str(), &width, &height, &channels, 4));
  if (!data) {
    error = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unreadable";
    return std::nullopt;
  }
  if (!SizeFits(width, height, error)) {
    return std::nullopt;
  }
  SceneImage scene{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
  const size_t count = size_t{scene.width} * scene.height * 4;
  scene.rgba.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const float v = data.get()[i] / 65535.0f;
    scene.rgba[i] = i % 4 == 3 ? 1.0f : SrgbDecode(v) * kPngWhiteSceneValue;
  }
  return scene;
}

}  // namespace

std::optional<SceneImage> LoadScene(const std::string& path, std::string& error) {
  std::error_code exists_error;
  if (!std::filesystem::is_regular_file(path, exists_error)) {
    error = path + ": no such file";
    return std::nullopt;
  }
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::optional<SceneImage> scene;
  std::string reason;
  if (extension == ".exr") {
    scene = LoadExr(path, reason);
  } else if (extension == ".hdr") {
    scene = LoadHdr(path, reason);
  } else if (extension == ".png") {
    scene = LoadPng(path, reason);
  } else {
    error = path + ": not a .exr, .hdr or .png picture";
    return std::nullopt;
  }
  if (!scene) {
    error = path + ": " + reason;
  }
  return scene;
}

}  // namespace luxara::sim::game
