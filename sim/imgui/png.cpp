/*
 * Writes an RGBA image to a PNG file and reports an empty size or a failed write as text.
 */
#include <stb_image_write.h>

#include "sim/imgui/image.h"

namespace luxara::sim::imgui {

bool WritePng(const Image& image, const std::string& path, std::string& error) {
  if (image.width <= 0 || image.height <= 0) {
    error = "empty image";
    return false;
  }
  // Rows are packed without padding, so the stride is four bytes per pixel.
  if (!stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(),
                      image.width * 4)) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace luxara::sim::imgui
