// An 8-bit RGBA picture in memory, rows top to bottom, non-premultiplied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace luxara::sim::imgui {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  Image() = default;
  Image(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}

  uint8_t* Pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* Pixel(int x, int y) const {
    return &rgba[(static_cast<size_t>(y) * width + x) * 4];
  }
};

// Writes `image` as an 8-bit RGBA PNG. Returns false (with `error` set) when it cannot.
bool WritePng(const Image& image, const std::string& path, std::string& error);

}  // namespace luxara::sim::imgui
