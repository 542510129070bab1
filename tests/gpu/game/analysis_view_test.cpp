// luxara-sim with the add-on's heat map view on: the frame it writes carries the heat map the
// add-on drew into the back buffer, and that picture matches, pixel by pixel, the heat map the
// simulation computes on the CPU from the same frame without the view.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/game/transfer.h"
#include "tests/support/run_tool.h"

namespace luxara::tests {
namespace {

namespace fs = std::filesystem;
namespace game = sim::game;

// The view's white, at which the heat map's sRGB codes are shown (analysis_view.hlsl).
constexpr double kViewWhiteNits = 203.0;

struct Picture {
  uint32_t width = 0, height = 0;
  int bit_depth = 0;
  std::vector<uint32_t> samples;  // RGB, row by row
};

Picture ReadRgbPng(const std::string& path) {
  Picture picture;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return picture;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    picture.width = png_get_image_width(png, info);
    picture.height = png_get_image_height(png, info);
    picture.bit_depth = png_get_bit_depth(png, info);
    const size_t bytes = picture.bit_depth / 8;
    std::vector<uint8_t> row(png_get_rowbytes(png, info));
    for (uint32_t y = 0; y < picture.height; ++y) {
      png_read_row(png, row.data(), nullptr);
      for (size_t i = 0; i < size_t{picture.width} * 3; ++i) {
        picture.samples.push_back(bytes == 2 ? (row[i * 2] << 8) | row[i * 2 + 1] : row[i]);
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return picture;
}

std::string RunSim(const std::string& name, const std::string& arguments) {
  const std::string dir = std::string(LUXARA_TEST_OUTPUT_DIR) + "/" + name;
  fs::remove_all(dir);
  const ToolRun run = RunTool(LUXARA_SIM_TOOL, "--out '" + dir + "' " + arguments);
  EXPECT_EQ(run.exit_status, 0) << run.output;
  return dir;
}

double SrgbEncode(double v) {
  v = std::clamp(v, 0.0, 1.0);
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

// The sRGB codes the view drew, back from a pixel of the HDR10 frame.png: the view shows the
// ramp's codes on the swap chain's own primaries.
std::array<int, 3> DrawnCodes(const Picture& frame, size_t pixel) {
  std::array<int, 3> codes{};
  for (size_t k = 0; k < 3; ++k) {
    const double nits = game::PqToNits(frame.samples[pixel * 3 + k] / 65535.0);
    codes[k] = static_cast<int>(std::lround(255.0 * SrgbEncode(nits / kViewWhiteNits)));
  }
  return codes;
}

struct ViewCase {
  const char* name;
  const char* back_buffers;  // luxara-sim's option for them, if any
};

class AnalysisView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(AnalysisView, TheHeatMapInTheFrameIsTheCpuHeatMapOfTheSameFrame) {
  const std::string size = std::string("--frames 1 --size 128x72 ") + GetParam().back_buffers;
  const std::string name = GetParam().name;
  const std::string plain = RunSim("analysis_view_off_" + name, size + " --set AnalysisView=0");
  const std::string heat = RunSim("analysis_view_heat_" + name, size + " --set AnalysisView=1");
  const Picture cpu = ReadRgbPng(plain + "/frame-heatmap.png");
  const Picture drawn = ReadRgbPng(heat + "/frame.png");
  ASSERT_EQ(drawn.bit_depth, 16);
  ASSERT_EQ(cpu.width, drawn.width);
  ASSERT_GE(cpu.height, drawn.height) << "the CPU heat map is the frame with a legend below";
  int worst = 0;
  size_t off = 0;
  for (size_t pixel = 0; pixel < size_t{drawn.width} * drawn.height; ++pixel) {
    const std::array<int, 3> codes = DrawnCodes(drawn, pixel);
    for (size_t k = 0; k < 3; ++k) {
      const int difference = std::abs(codes[k] - static_cast<int>(cpu.samples[pixel * 3 + k]));
      worst = std::max(worst, difference);
      off += difference > 1 ? 1 : 0;
    }
  }
  std::printf("heat map: worst difference %d codes\n", worst);
  EXPECT_EQ(off, 0u) << "channels more than one code from the CPU heat map (worst " << worst << ")";
  // The view must have drawn something other than the plain frame.
  const Picture unviewed = ReadRgbPng(plain + "/frame.png");
  EXPECT_NE(unviewed.samples, drawn.samples);
}

INSTANTIATE_TEST_SUITE_P(BackBuffers, AnalysisView,
                         ::testing::Values(ViewCase{"writable", ""},
                                           ViewCase{"d3d12", "--no-back-buffer-uav"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace luxara::tests
