// luxara-sim's game frame as a user runs it: the pictures it writes, and how it refuses bad
// input (a clear message, a non-zero exit, no crash and no picture left behind).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace luxara::tests {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Runs the luxara-sim tool as a separate process and judges it from outside, by its exit status,
// its printed text and the files it leaves. A test takes a fresh folder from OutDir, passes it to
// Sim as --out, and then reads the pictures back through libpng or looks for lines in the output.
// Runs with --no-addon write the game's own frame as vanilla.png; runs with the add-on write
// frame.png as well. Folder names must differ between runs whose files are both still needed,
// because OutDir empties the folder it is given.
std::string OutDir(const std::string& name) {
  const std::string dir = std::string(LUXARA_TEST_OUTPUT_DIR) + "/" + name;
  // Pictures left from an earlier run would otherwise satisfy the checks that a file exists, or
  // break those that none does.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

ToolRun Sim(const std::string& arguments) {
  return RunTool(LUXARA_SIM_TOOL, arguments);
}

// A file that cannot be opened leaves the defaults, so a width check fails on it even where read
// is not tested. An empty cicp means the chunk was not found.
struct PngFacts {
  bool read = false;
  uint32_t width = 0, height = 0;
  int bit_depth = 0;
  std::vector<uint8_t> cicp;
};

PngFacts ReadPng(const std::string& path) {
  PngFacts facts;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return facts;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero value. The block is then skipped,
  // read stays false, and the clean-up below still runs.
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    const png_byte name[] = {'c', 'I', 'C', 'P', 0};
    // The list holds five bytes per name, the four letters and a zero, and the 1 is the number of
    // names. This has to come before png_read_info, which reads the chunks ahead of the image data
    // and would otherwise not keep this one in the unknown-chunk list.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, name, 1);
    png_read_info(png, info);
    facts.width = png_get_image_width(png, info);
    facts.height = png_get_image_height(png, info);
    facts.bit_depth = png_get_bit_depth(png, info);
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(png, info, &chunks);
    for (int i = 0; i < count; ++i) {
      if (std::string(reinterpret_cast<const char*>(chunks[i].name), 4) == "cICP") {
        facts.cicp.assign(chunks[i].data, chunks[i].data + chunks[i].size);
      }
    }
    facts.read = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  return facts;
}

std::vector<std::string> Pictures(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // Files ending in .partial count too, so a run that leaves one behind has not left the folder
    // empty. Subfolders are not searched.
    if (entry.path().extension() == ".png" || entry.path().string().ends_with(".partial")) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

TEST(LuxaraSimFrame, WritesTheGamesFrameInPqWithItsCicpChunkPreviewAndHeatMap) {
  const std::string dir = OutDir("vanilla");
  const ToolRun run = Sim("--out '" + dir + "' --no-addon --size 128x72 --frames 2");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("game frame 128 x 72"));
  const PngFacts frame = ReadPng(dir + "/vanilla.png");
  ASSERT_TRUE(frame.read);
  EXPECT_EQ(frame.width, 128u);
  EXPECT_EQ(frame.height, 72u);
  EXPECT_EQ(frame.bit_depth, 16);
  // The chunk's four bytes are BT.2020 primaries, the PQ transfer function, RGB without a matrix,
  // and full range.
  EXPECT_EQ(frame.cicp, (std::vector<uint8_t>{9, 16, 0, 1}));
  const PngFacts preview = ReadPng(dir + "/vanilla-preview.png");
  EXPECT_EQ(preview.width, 128u);
  EXPECT_EQ(preview.bit_depth, 8);
  // The preview is an 8-bit picture without the chunk, so a viewer is not told to read it as PQ.
  EXPECT_TRUE(preview.cicp.empty());
  const PngFacts heat_map = ReadPng(dir + "/vanilla-heatmap.png");
  EXPECT_EQ(heat_map.width, 128u);
  EXPECT_GT(heat_map.height, 72u) << "no room for the legend";
}

// The largest 8-bit sample of a PNG, or -1 when it cannot be read.
int BrightestSample(const std::string& path) {
  // The simplified libpng API needs the version set and the rest zeroed before the first call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    return -1;
  }
  // Asks libpng to convert to 8-bit RGB whatever the file holds. It must be set before
  // PNG_IMAGE_SIZE, which works out the buffer size from it.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> samples(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr) == 0) {
    return -1;
  }
  return *std::max_element(samples.begin(), samples.end());
}

// A frame the game presents in SDR peaks near the display's 100-nit white; its preview shows it
// as that display does, its white near full scale, not as an HDR frame whose white is 203 nits.
TEST(LuxaraSimFrame, AnSdrFramesPreviewShowsItAsAnSdrDisplayDoes) {
  const std::string dir = OutDir("sdr_preview");
  const ToolRun run = Sim("--out '" + dir + "' --no-addon --display sdr --size 128x72");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_THAT(run.output, ::testing::ContainsRegex("peak luminance: 9[0-9] nits"));
  // With plain sRGB encoding, 90 nits against a white of 100 gives about code 243, while even 99
  // nits against a white of 203 gives only about 185. The bound of 240 tells the two apart, and
  // the -1 of an unreadable file fails it as well.
  EXPECT_GE(BrightestSample(dir + "/vanilla-preview.png"), 240);
}

TEST(LuxaraSimFrame, WithTheAddonLoadedTheFrameIsRenderedWhenAskedFor) {
  const std::string dir = OutDir("with_addon");
  // Without --frames the add-on run renders no game frame. This must be checked before the second
  // run, which writes frame.png into the same folder.
  const ToolRun panel_only = Sim("--out '" + dir + "'");
  ASSERT_EQ(panel_only.exit_status, 0) << panel_only.output;
  EXPECT_FALSE(fs::exists(dir + "/frame.png"));
  const ToolRun run = Sim("--out '" + dir + "' --frames 1 --size 64x32");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_EQ(ReadPng(dir + "/frame.png").cicp, (std::vector<uint8_t>{9, 16, 0, 1}));
  EXPECT_TRUE(fs::exists(dir + "/frame-preview.png"));
  EXPECT_TRUE(fs::exists(dir + "/frame-heatmap.png"));
  EXPECT_TRUE(fs::exists(dir + "/overlay.png"));
  // The game's own frame beside it, and both with the panel in one picture.
  EXPECT_EQ(ReadPng(dir + "/vanilla.png").width, 64u);
  const PngFacts compare = ReadPng(dir + "/compare.png");
  ASSERT_TRUE(compare.read);
  // More than 687 means at least 688: two frames of 64 pixels and 560 for the panel.
  EXPECT_GT(compare.width, 2 * 64u + 560u - 1) << "two frames and the panel";
  EXPECT_GE(compare.height, 817u - 1) << "the whole panel";
}

TEST(LuxaraSimFrame, TheSummarySaysWhatTheDeviceSawOfTheAddon) {
  const std::string dir = OutDir("summary");
  const ToolRun run = Sim("--out '" + dir + "' --frames 2 --size 64x32 --print-block");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  // The timings differ from run to run, so only the text around them is matched. Entries that end
  // in a newline pin the whole value: a peak of 10000 would not pass for 1000. The block sits at
  // root parameter 4 because the game's signature already has parameters 0 to 3.
  for (const char* line :
       {"programs replaced: 7 of 7\n", "  ToneMapProgram     0xcc48c9ca\n",
        "  LensEffectsProgram 0x22c4d091\n",
        "layouts extended: 1 of 1 (the game's root signature: 4 => 5 "
        "parameters)\n",
        "constants pushed per frame: 63, in 3 pushes\n", "the game's own frame: game frame 64 x 32",
        "with Luxara: game frame 64 x 32", ", 2 frames: the game's passes took ",
        " ms per frame after the first, ",
        "block last pushed (root parameter 4, from constant 0):\n",
        "  peakWhiteNits                  1000\n", "  toneMapType                    3\n",
        "  gameHdrOn                      1\n"}) {
    EXPECT_THAT(run.output, HasSubstr(line));
  }
  // The luminance figures are checked for their form only, not their values.
  EXPECT_THAT(run.output,
              ::testing::ContainsRegex("peak luminance: [0-9]+ nits, average [0-9.]+ nits"));
}

TEST(LuxaraSimFrame, InSdrTheAddonPushesItsBlockWithTheGameHdrFlagOff) {
  const std::string dir = OutDir("summary_sdr");
  const ToolRun run =
      Sim("--out '" + dir + "' --frames 1 --size 64x32 --display sdr --print-block");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("programs replaced: 7 of 7\n"));
  // The HDR run above expects 1 here. All seven programs are still replaced in SDR, so the flag is
  // what tells the shaders apart from that case.
  EXPECT_THAT(run.output, HasSubstr("  gameHdrOn                      0\n"));
}

// The bytes of the game's own frame of a run without the add-on.
std::string GameFrameBytes(const std::string& name, const std::string& options) {
  const std::string dir = OutDir(name);
  // A failed run is recorded but does not stop the helper. If no picture was written the result is
  // an empty string, which the callers check for.
  EXPECT_EQ(Sim("--out '" + dir + "' --no-addon --size 64x32 " + options).exit_status, 0);
  std::ifstream file(dir + "/vanilla.png", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(LuxaraSimFrame, TheSameRunWritesTheSameBytes) {
  const std::string first = GameFrameBytes("same_a", "");
  // Two runs that both wrote nothing would compare equal, so the first must hold something.
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, GameFrameBytes("same_b", ""));
}

TEST(LuxaraSimFrame, EachGameEffectCanBeSwitchedOff) {
  const std::string all = GameFrameBytes("effects_all", "");
  for (const char* effect : {"bloom", "chromatic-aberration", "vignette", "lens-flare"}) {
    // One effect is off at a time, with the others left as they are, so a difference belongs to
    // that effect.
    const std::string without = GameFrameBytes(std::string("effect_off_") + effect,
                                               std::string("--game-effect-off ") + effect);
    EXPECT_FALSE(without.empty()) << effect;
    EXPECT_NE(without, all) << effect << " off changes the game's frame";
  }
}

// A PNG header claiming `width` x 1 with valid rows, written through libpng.
void WriteWidePng(const std::string& path, uint32_t width) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, width, 1, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Three bytes per pixel, all mid-grey; the single row is the whole picture.
  std::vector<uint8_t> row(size_t{width} * 3, 128);
  png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

TEST(LuxaraSimFrame, BadInputIsRefusedClearlyWithoutAPicture) {
  // The inputs have a folder of their own, so that the search for pictures in the output folder
  // finds only what the tool wrote.
  const std::string inputs = OutDir("bad_inputs");
  WriteWidePng(inputs + "/wide.png", 16400);
  // A valid picture, used only as the source of the truncated one.
  WriteWidePng(inputs + "/small.png", 8);
  {
    std::ifstream whole(inputs + "/small.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(whole)), {});
    // The temporary stream is closed at the end of the statement, so the half file is complete on
    // disk before the tool reads it.
    std::ofstream(inputs + "/truncated.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  }
  // The text starts with the four magic bytes of OpenEXR, so a check of the magic alone would
  // accept it. The space after \x01 also ends the hex escape.
  std::ofstream(inputs + "/corrupt.exr", std::ios::binary) << "v/1\x01 this is no OpenEXR file";
  std::ofstream(inputs + "/empty.hdr", std::ios::binary)
      << "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 0 +X 0\n";
  struct Case {
    const char* name;
    std::string arguments;
    const char* message;
  };
  // For files that fail to decode only the name and the colon are pinned, which leaves the wording
  // of the reason free. 16392 is a multiple of 8, so that size is refused for being too large,
  // just as 16400 is for a scene's side.
  const std::vector<Case> cases = {
      {"missing scene", "--scene '" + inputs + "/none.exr'", "no such file"},
      {"truncated png", "--scene '" + inputs + "/truncated.png'", "truncated.png: "},
      {"corrupt exr", "--scene '" + inputs + "/corrupt.exr'", "corrupt.exr: "},
      {"scene of size 0", "--scene '" + inputs + "/empty.hdr'", "empty.hdr: "},
      {"scene too wide", "--scene '" + inputs + "/wide.png'",
       "the picture is 16400 x 1; each side must be 1 to 16384"},
      {"unknown extension", "--scene '" + inputs + "/wide.png.txt'", "no such file"},
      {"frame size 0", "--size 0x0", "--size takes WIDTHxHEIGHT, each a multiple of 8"},
      {"frame too large", "--size 16392x8", "--size takes WIDTHxHEIGHT"},
      {"unknown builder", "--lut-builder blend9", "--lut-builder takes base, blend1"},
      {"bad weights", "--lut-weights 0.5,2,0,0", "--lut-weights takes four weights"},
      {"no frames", "--frames 0", "--frames takes a number from 1"},
  };
  for (const Case& c : cases) {
    const std::string dir = OutDir("bad");
    // The case's arguments come last, so the --size cases give the option a second time and the
    // bad value must still be noticed.
    const ToolRun run = Sim("--out '" + dir + "' --no-addon --size 64x32 " + c.arguments);
    EXPECT_NE(run.exit_status, 0) << c.name;
    // Zero would mean the input was accepted; a negative status stands for a run that did not exit
    // normally, such as a crash.
    EXPECT_GT(run.exit_status, 0) << c.name << ": did not exit normally";
    EXPECT_THAT(run.output, HasSubstr(c.message)) << c.name;
    EXPECT_TRUE(Pictures(dir).empty()) << c.name;
  }
}

// A scene of another shape than the frame is shown whole, and the run says how.
TEST(LuxaraSimFrame, SaysHowASceneOfAnotherShapeFitsTheFrame) {
  const std::string inputs = OutDir("shaped_inputs");
  // Fitted to a width of 64, the 256 x 1 scene is only a quarter of a row high, so the bars must
  // lie above and below.
  WriteWidePng(inputs + "/wide.png", 256);
  const std::string dir = OutDir("shaped");
  const ToolRun run =
      Sim("--out '" + dir + "' --no-addon --size 64x32 --scene '" + inputs + "/wide.png'");
  ASSERT_EQ(run.exit_status, 0) << run.output;
  EXPECT_THAT(run.output, HasSubstr("scene: " + inputs + "/wide.png, 256 x 1\n"));
  EXPECT_THAT(run.output, HasSubstr("the 256 x 1 picture keeps its shape in the 64 x 32 frame, "
                                    "with black bars above and below"));
}

}  // namespace
}  // namespace luxara::tests
