// Scene pictures from files: what is refused and why, which part of a multi-part OpenEXR file is
// used, alpha left out, and the fitting into the frame's shape.
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfMultiPartOutputFile.h>
#include <ImfOutputPart.h>
#include <ImfPartType.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/game/scene.h"

namespace {

namespace fs = std::filesystem;
namespace game = luxara::sim::game;
using ::testing::HasSubstr;

// Builds small PNG and OpenEXR files in the test output folder and checks how scene loading and
// frame fitting treat pictures. The writers use constant colours, so one sampled value tells which
// part was read or whether alpha changed a colour. LoadScene takes a path, optionally with ":" and
// a part name or index, and gives either an error text or an image with notes. FitSceneToFrame is
// fed pictures made in memory. Path() creates the folder on demand, so the writers can open their
// files at once.
std::string Path(const std::string& name) {
  fs::create_directories(LUXARA_TEST_OUTPUT_DIR);
  return std::string(LUXARA_TEST_OUTPUT_DIR) + "/" + name;
}

// An 8-bit RGBA PNG of one colour.
void WritePng(const std::string& path, uint32_t width, uint32_t height, uint8_t alpha) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One row of four bytes a pixel serves the whole picture, as its rows are alike. Widening width
  // to size_t first keeps the product out of 32-bit arithmetic.
  std::vector<png_byte> row(size_t{width} * 4);
  for (uint32_t x = 0; x < width; ++x) {
    row[x * 4] = 255;
    row[x * 4 + 1] = 128;
    row[x * 4 + 2] = 0;
    row[x * 4 + 3] = alpha;
  }
  for (uint32_t y = 0; y < height; ++y) {
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  // libpng does not close a FILE it was given through png_init_io, so the file is closed
  // separately, after the last write.
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Stream buffer iterators take raw bytes, where formatted reading would skip whitespace. A file
  // that cannot be opened gives an empty string.
  return {std::istreambuf_iterator<char>(file), {}};
}

// The PNG with its first IDAT chunk's CRC changed and the data left whole: only a reader that
// checks the CRC can tell.
void WriteWithBadCrc(const std::string& from, const std::string& to) {
  std::string bytes = ReadBytes(from);
  const size_t idat = bytes.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  const auto byte = [&](size_t at) {
    // char may be signed; without the step through uint8_t a byte of 0xF0 would widen to
    // 0xFFFFFFF0 and spoil the length.
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at]));
  };
  // The four bytes before a chunk's type hold its data length, high byte first: 00 00 01 2C is
  // 300.
  const uint32_t length =
      byte(idat - 4) << 24 | byte(idat - 3) << 16 | byte(idat - 2) << 8 | byte(idat - 1);
  // The CRC follows type and data: with the type at 37 and 300 data bytes it starts at 37 + 4 +
  // 300 = 341. Flipping one bit is sure to make it wrong.
  bytes[idat + 4 + length] ^= 0x01;
  std::ofstream(to, std::ios::binary) << bytes;
}

// A two-part OpenEXR file: part "beauty" all 1.0, part "glow" all 4.0, both RGB, 8 x 4.
void WriteTwoPartExr(const std::string& path) {
  std::vector<Imf::Header> headers;
  for (const char* name : {"beauty", "glow"}) {
    Imf::Header header(8, 4);
    // OpenEXR requires a unique name and a type in the header of each part of a multi-part file.
    header.setName(name);
    header.setType(Imf::SCANLINEIMAGE);
    for (const char* channel : {"R", "G", "B"}) {
      header.channels().insert(channel, Imf::Channel(Imf::FLOAT));
    }
    headers.push_back(header);
  }
  Imf::MultiPartOutputFile file(path.c_str(), headers.data(), static_cast<int>(headers.size()));
  for (int part = 0; part < 2; ++part) {
    std::vector<float> pixels(8 * 4 * 3, part == 0 ? 1.0f : 4.0f);
    Imf::FrameBuffer frame;
    for (int c = 0; c < 3; ++c) {
      // Channels are interleaved: 12 bytes to the next pixel, 96 to the next row. G at x 2, y 1 is
      // float 1 + 6 + 24 = 31 of the 96.
      frame.insert(std::string(1, "RGB"[c]),
                   Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(pixels.data() + c),
                              3 * sizeof(float), 3 * sizeof(float) * 8));
    }
    Imf::OutputPart output(file, part);
    output.setFrameBuffer(frame);
    // Writes the 4 scan lines, which is the whole part; pixels must live until here because the
    // slices point into it.
    output.writePixels(4);
  }
}

TEST(SceneFile, IsRefusedWithTheTrueReason) {
  const std::string good = Path("good.png");
  WritePng(good, 16, 8, 255);
  WriteWithBadCrc(good, Path("bad_crc.png"));
  fs::create_directories(Path("a_folder.png"));
  WriteTwoPartExr(Path("two_parts.exr"));
  struct Case {
    std::string source;
    const char* reason;
  };
  // Index 2 is just past the last part, as parts count from 0. The good PNG is reused with ":1",
  // so the refusal there is about the part, not the file.
  const std::vector<Case> cases = {
      {Path("none.png"), "none.png: no such file"},
      {Path("a_folder.png"), "a_folder.png: is a folder, not a picture file"},
      {Path("bad_crc.png"), "bad_crc.png: IDAT: CRC error"},
      {Path("two_parts.exr") + ":shadow",
       "no part \"shadow\"; the file's parts are 0 \"beauty\", "
       "1 \"glow\""},
      {Path("two_parts.exr") + ":2", "no part \"2\""},
      {good + ":1", "only OpenEXR files have parts to choose"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(game::LoadScene(c.source, error)) << c.source;
    EXPECT_THAT(error, HasSubstr(c.reason)) << c.source;
  }
}

TEST(SceneFile, NamesThePartOfAMultiPartFileAndTakesTheOneAskedFor) {
  const std::string path = Path("parts.exr");
  WriteTwoPartExr(path);
  struct Case {
    std::string source;
    float value;
    const char* note;
  };
  for (const Case& c : {Case{path, 1.0f,
                             "part 0 \"beauty\" of its 2 parts (choose another with "
                             "FILE:PART)"},
                        Case{path + ":glow", 4.0f, "part 1 \"glow\" of its 2 parts"},
                        Case{path + ":1", 4.0f, "part 1 \"glow\" of its 2 parts"}}) {
    std::string error;
    const auto scene = game::LoadScene(c.source, error);
    ASSERT_TRUE(scene) << c.source << ": " << error;
    EXPECT_EQ(scene->image.width, 8u);
    EXPECT_EQ(scene->image.height, 4u);
    EXPECT_EQ(scene->image.rgba[0], c.value) << c.source;
    // The file has no alpha channel, so the loader has to supply 1.0.
    EXPECT_EQ(scene->image.rgba[3], 1.0f) << c.source;
    EXPECT_THAT(scene->notes, ::testing::ElementsAre(c.note)) << c.source;
  }
}

TEST(SceneFile, SaysWhenItLeavesAlphaOut) {
  for (const auto& [alpha, noted] :
       {std::pair{uint8_t{255}, false}, std::pair{uint8_t{128}, true}}) {
    const std::string path = Path("alpha_" + std::to_string(alpha) + ".png");
    WritePng(path, 4, 4, alpha);
    std::string error;
    const auto scene = game::LoadScene(path, error);
    ASSERT_TRUE(scene) << error;
    EXPECT_EQ(scene->notes.size(), noted ? 1u : 0u) << "alpha " << int{alpha};
    // The colour is the picture's own, not darkened by its alpha: 255 is white, 1.0.
    EXPECT_FLOAT_EQ(scene->image.rgba[0], game::kPngWhiteSceneValue);
    EXPECT_EQ(scene->image.rgba[3], 1.0f);
  }
}

// A picture of another shape than the frame keeps its shape, with black bars on two sides.
TEST(SceneFit, KeepsThePicturesShapeWithBars) {
  struct Case {
    uint32_t width, height;
    uint32_t fitted_width, fitted_height;
    const char* bars;  // nothing when no bars are added
  };
  // The square becomes 512 * 1920 / 1080 = 910.2, so 910 wide; 1920 x 400 grows to 1920 * 1080 /
  // 1920 = 1080 high. 1280 x 720 already has the frame's 16:9 shape.
  for (const Case& c :
       {Case{512, 512, 910, 512, "left and right"}, Case{1920, 400, 1920, 1080, "above and below"},
        Case{1280, 720, 1280, 720, nullptr}}) {
    game::SceneImage scene{c.width, c.height,
                           std::vector<float>(size_t{c.width} * c.height * 4, 2.0f)};
    std::string note;
    const game::SceneImage fitted = game::FitSceneToFrame(scene, 1920, 1080, note);
    EXPECT_EQ(fitted.width, c.fitted_width) << c.width << " x " << c.height;
    EXPECT_EQ(fitted.height, c.fitted_height) << c.width << " x " << c.height;
    if (c.bars == nullptr) {
      EXPECT_EQ(note, "");
      continue;
    }
    EXPECT_THAT(note, HasSubstr(c.bars));
    // A corner is a bar; the centre is the picture.
    EXPECT_EQ(fitted.rgba[0], 0.0f);
    EXPECT_EQ(fitted.rgba[3], 1.0f);
    // In the 910 x 512 case, row 256 and column 455 give float (256 * 910 + 455) * 4 = 933660, the
    // red of the middle pixel.
    const size_t centre = (size_t{fitted.height / 2} * fitted.width + fitted.width / 2) * 4;
    EXPECT_EQ(fitted.rgba[centre], 2.0f);
  }
}

// A wide picture for a very tall frame (kept small: the padded picture is what costs memory).
TEST(SceneFit, HalvesAPictureWhoseBarsWouldPassTheLargestTexture) {
  constexpr uint32_t kFrameWidth = 8, kFrameHeight = 1000;
  // At full width W the frame's shape asks for a height of W * 1000 / 8 = 125 W, so adding bars
  // alone cannot stay within kMaxSceneSide.
  game::SceneImage wide{game::kMaxSceneSide, 16,
                        std::vector<float>(size_t{game::kMaxSceneSide} * 16 * 4, 3.0f)};
  std::string note;
  const game::SceneImage fitted = game::FitSceneToFrame(wide, kFrameWidth, kFrameHeight, note);
  EXPECT_LE(fitted.width, game::kMaxSceneSide);
  EXPECT_LE(fitted.height, game::kMaxSceneSide);
  // Whole-pixel sizes cannot always hit 0.008 exactly; the tolerance admits 0.007 to 0.009.
  EXPECT_NEAR(static_cast<double>(fitted.width) / fitted.height,
              static_cast<double>(kFrameWidth) / kFrameHeight, 0.001);
  EXPECT_THAT(note, HasSubstr("to fit the largest texture"));
}

}  // namespace
