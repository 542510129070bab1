// Scenes from files: OpenEXR through the OpenEXR library, PNG through libpng (which checks every
// chunk's CRC), Radiance HDR through stb_image.
#include <ImfArray.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputPart.h>
#include <ImfMultiPartInputFile.h>
#include <ImfPartType.h>
#include <png.h>
#include <stb_image.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "sim/game/scene.h"

namespace luxara::sim::game {
namespace {

namespace fs = std::filesystem;

constexpr char kAlphaNote[] = "its alpha channel is left out: the scene is opaque";

// Takes long long so that a width worked out from a file's data window arrives here unwrapped.
// Passing it bounds the later size_t products: at most 16384 x 16384 x 4 floats, which is 4 GiB.
bool SizeFits(long long width, long long height, std::string& error) {
  if (width <= 0 || height <= 0 || width > kMaxSceneSide || height > kMaxSceneSide) {
    error = "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
            "; each side must be 1 to " + std::to_string(kMaxSceneSide);
    return false;
  }
  return true;
}

// The sRGB curve for a value in 0..1: a straight line near black, a power above it. 0.5 decodes to
// about 0.214.
float SrgbDecode(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

// Only an alpha strictly below 1 counts, so the opaque alpha a loader fills in itself causes no
// note.
bool HasTransparency(const SceneImage& scene) {
  for (size_t i = 3; i < scene.rgba.size(); i += 4) {
    if (scene.rgba[i] < 1.0f) {
      return true;
    }
  }
  return false;
}

// The scene is opaque: the alpha channel is set to 1, and the user told when it held anything.
void DropAlpha(LoadedScene& loaded) {
  if (HasTransparency(loaded.image)) {
    loaded.notes.push_back(kAlphaNote);
  }
  // Colour is left as it was read, neither multiplied nor divided by the alpha that is dropped.
  for (size_t i = 3; i < loaded.image.rgba.size(); i += 4) {
    loaded.image.rgba[i] = 1.0f;
  }
}

// ---- OpenEXR

// The part `wanted` names (a name, or a number from 0), or the first part when it is empty.
std::optional<int> FindPart(const Imf::MultiPartInputFile& file, const std::string& wanted,
                            std::string& error) {
  const int parts = file.parts();
  if (wanted.empty()) {
    return 0;
  }
  // Names are tried before numbers, so a part named "1" wins over the part at index 1.
  for (int i = 0; i < parts; ++i) {
    if (file.header(i).hasName() && file.header(i).name() == wanted) {
      return i;
    }
  }
  int number = -1;
  const auto [end, failed] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
  // The number must use up the whole text and lie in range: "2b" stops early, "-1" parses but is
  // below 0, and a number too large for an int comes back as a failure.
  if (failed == std::errc() && end == wanted.data() + wanted.size() && number >= 0 &&
      number < parts) {
    return number;
  }
  // The message lists what could have been asked for, such as 0 "left", 1 "right".
  std::string names;
  for (int i = 0; i < parts; ++i) {
    names += (i == 0 ? "" : ", ") + std::to_string(i) +
             (file.header(i).hasName() ? " \"" + file.header(i).name() + "\"" : "");
  }
  error = "no part \"" + wanted + "\"; the file's parts are " + names;
  return std::nullopt;
}

std::string PartLabel(const Imf::Header& header, int part) {
  return std::to_string(part) + (header.hasName() ? " \"" + header.name() + "\"" : "");
}

// The channel names of one picture in the part: R, G, B (and A) of the first layer that has
// all three, the unlayered one first; or a lone Y as grey.
struct ColourChannels {
  std::string r, g, b, a;
};

std::optional<ColourChannels> FindColourChannels(const Imf::ChannelList& channels) {
  // The empty prefix comes first so that plain R, G, B win over layered ones.
  std::vector<std::string> layers = {""};
  for (auto it = channels.begin(); it != channels.end(); ++it) {
    const std::string name = it.name();
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
      // The dot stays in the prefix so that adding "R" gives the full channel name: "beauty.R"
      // yields "beauty.", and "a.b.R" yields "a.b.". A layer is pushed once per channel; the
      // repeats do no harm, since the search stops at its first match.
      layers.push_back(name.substr(0, dot + 1));
    }
  }
  for (const std::string& layer : layers) {
    if (channels.findChannel(layer + "R") && channels.findChannel(layer + "G") &&
        channels.findChannel(layer + "B")) {
      // An empty alpha name means the layer has none; LoadExr then requests no such channel.
      return ColourChannels{layer + "R", layer + "G", layer + "B",
                            channels.findChannel(layer + "A") ? layer + "A" : ""};
    }
  }
  if (channels.findChannel("Y")) {
    return ColourChannels{"Y", "Y", "Y", channels.findChannel("A") ? "A" : ""};
  }
  return std::nullopt;
}

std::optional<LoadedScene> LoadExr(const std::string& path, const std::string& part_name,
                                   std::string& error) {
  try {
    Imf::MultiPartInputFile file(path.c_str());
    const std::optional<int> part = FindPart(file, part_name, error);
    if (!part) {
      return std::nullopt;
    }
    const Imf::Header& header = file.header(*part);
    // The type attribute is optional, so its presence is tested before it is read. Deep parts hold
    // a varying number of samples per pixel, which the flat frame buffer below cannot take.
    if (header.hasType() && Imf::isDeepData(header.type())) {
      error = "part " + PartLabel(header, *part) + " holds deep data, not a picture";
      return std::nullopt;
    }
    const std::optional<ColourChannels> names = FindColourChannels(header.channels());
    if (!names) {
      error = "part " + PartLabel(header, *part) + " has no R, G and B (or Y) channels";
      return std::nullopt;
    }
    // The data window's corners are inclusive and need not start at 0: x from -10 to 1909 is 1920
    // texels. The subtraction is widened first because two far-apart int corners would overflow
    // it.
    const Imath::Box2i window = header.dataWindow();
    const long long width = static_cast<long long>(window.max.x) - window.min.x + 1;
    const long long height = static_cast<long long>(window.max.y) - window.min.y + 1;
    if (!SizeFits(width, height, error)) {
      return std::nullopt;
    }
    LoadedScene loaded;
    loaded.image = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
    // Starting from 1.0 makes the picture opaque when no alpha channel is read.
    loaded.image.rgba.assign(size_t(width) * size_t(height) * 4, 1.0f);
    // The frame buffer's origin is the data window's, so its first texel is the window's corner.
    char* base = reinterpret_cast<char*>(loaded.image.rgba.data()) -
                 (static_cast<std::ptrdiff_t>(window.min.x) +
                  static_cast<std::ptrdiff_t>(window.min.y) * width) *
                     4 * static_cast<std::ptrdiff_t>(sizeof(float));
    // Texels are interleaved, so one channel's samples lie 16 bytes apart and its rows 16 x width,
    // which is 30720 bytes at a width of 1920.
    const size_t x_stride = 4 * sizeof(float);
    const size_t y_stride = x_stride * size_t(width);
    Imf::FrameBuffer frame;
    const std::string* channels[] = {&names->r, &names->g, &names->b, &names->a};
    for (int c = 0; c < 4; ++c) {
      if (!channels[c]->empty()) {
        frame.insert(*channels[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), x_stride,
                                              y_stride, 1, 1, c == 3 ? 1.0 : 0.0));
      }
    }
    Imf::InputPart input(file, *part);
    input.setFrameBuffer(frame);
    // Rows are named in data window coordinates, both ends included, not counted from 0.
    input.readPixels(window.min.y, window.max.y);
    if (file.parts() > 1) {
      loaded.notes.push_back("part " + PartLabel(header, *part) + " of its " +
                             std::to_string(file.parts()) + " parts" +
                             (part_name.empty() ? " (choose another with FILE:PART)" : ""));
    }
    // Negative colour becomes 0, and so do NaN and infinity, which would otherwise spread through
    // later sums. A non-finite alpha becomes 1, so it does not count as transparency in DropAlpha
    // below.
    for (size_t i = 0; i < loaded.image.rgba.size(); ++i) {
      float& v = loaded.image.rgba[i];
      v = std::isfinite(v) ? std::max(v, 0.0f) : (i % 4 == 3 ? 1.0f : 0.0f);
    }
    DropAlpha(loaded);
    return loaded;
  } catch (const std::exception& exception) {
    // OpenEXR reports its failures by throwing; here they become an error text like the other
    // loaders'. A failed allocation of the texels ends here too.
    error = exception.what();
    return std::nullopt;
  }
}

// ---- Radiance HDR

struct StbFree {
  // The buffer comes from stb_image's allocator, so it must go back through its own release
  // function.
  void operator()(void* data) const { stbi_image_free(data); }
};

std::optional<LoadedScene> LoadHdr(const std::string& path, std::string& error) {
  int width = 0, height = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds; `channels` receives the file's own count
  // and is not used.
  std::unique_ptr<float, StbFree> data(stbi_loadf(path.c_str(), &width, &height, &channels, 4));
  if (!data) {
    error = stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unreadable";
    return std::nullopt;
  }
  // stb_image hands over the size together with the decoded texels, so this check follows the
  // decoding instead of preceding it.
  if (!SizeFits(width, height, error)) {
    return std::nullopt;
  }
  LoadedScene loaded;
  loaded.image = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
  loaded.image.rgba.assign(data.get(), data.get() + size_t(width) * size_t(height) * 4);
  // Radiance files carry no alpha, so it is set without the note that DropAlpha would add.
  for (size_t i = 3; i < loaded.image.rgba.size(); i += 4) {
    loaded.image.rgba[i] = 1.0f;
  }
  return loaded;
}

// ---- PNG

struct PngReader {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::string error;
  ~PngReader() {
    // Either pointer may still be null after a failed setup, which libpng accepts.
    png_destroy_read_struct(&png, &info, nullptr);
    if (file != nullptr) {
      std::fclose(file);
    }
  }
};

[[noreturn]] void OnPngError(png_structp png, png_const_charp message) {
  // The text is copied before the jump, which discards the stack frames it may live in.
  static_cast<PngReader*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

// Without a handler of its own, libpng would print warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// Every PNG as 16-bit RGBA: palettes and grey expanded, 8-bit samples widened, alpha added
// when the file has none.
void RequestRgba16(png_structp png, png_infop info) {
  png_set_expand(png);
  png_set_expand_16(png);
  // Palette images have the colour bit set, so only true grey types take this branch.
  if ((png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0) {
    png_set_gray_to_rgb(png);
  }
  // Acts only on images still without alpha. 0xFFFF later becomes exactly 1.0, so such a file gets
  // no transparency note.
  png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // From here on a row is width x 8 bytes, the layout LoadPng gives its buffer.
  png_read_update_info(png, info);
}

std::optional<LoadedScene> LoadPng(const std::string& path, std::string& error) {
  PngReader reader;
  reader.file = std::fopen(path.c_str(), "rb");
  reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, OnPngError, OnPngWarning);
  reader.info = reader.png != nullptr ? png_create_info_struct(reader.png) : nullptr;
  if (reader.file == nullptr || reader.info == nullptr) {
    error = "cannot be opened";
    return std::nullopt;
  }
  // Everything the reading fills lives outside the jump's reach: libpng leaves by longjmp.
  LoadedScene loaded;
  std::vector<uint16_t> samples;
  std::vector<png_bytep> rows;
  // Returns 0 now, and 1 when OnPngError jumps back, so it must come before the first read. An
  // object with a destructor that is alive only between here and the last libpng call would be
  // skipped by that jump.
  if (setjmp(png_jmpbuf(reader.png)) != 0) {
    error = reader.error.empty() ? "not a readable PNG" : reader.error;
    return std::nullopt;
  }
  png_init_io(reader.png, reader.file);
  png_read_info(reader.png, reader.info);
  const png_uint_32 width = png_get_image_width(reader.png, reader.info);
  const png_uint_32 height = png_get_image_height(reader.png, reader.info);
  // Checked before the allocation, so a damaged header cannot ask for a huge buffer.
  if (!SizeFits(width, height, error)) {
    return std::nullopt;
  }
  RequestRgba16(reader.png, reader.info);
  samples.resize(size_t{width} * height * 4);
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) {
    // Rows point into `samples`, which must not be resized from here on. At a width of 100, row 2
    // starts at sample 800.
    rows[y] = reinterpret_cast<png_bytep>(samples.data() + size_t{y} * width * 4);
  }
  png_set_swap(reader.png);  // 16-bit samples in this machine's byte order
  png_read_image(reader.png, rows.data());
  // The chunks after the image are read too, so that their CRCs are checked.
  png_read_end(reader.png, nullptr);

  loaded.image = {width, height, {}};
  loaded.image.rgba.resize(samples.size());
  // Only colour goes through the sRGB curve; alpha is already linear. An 8-bit 128 arrives as
  // 32896, which is 0.502, and decodes to about 0.216.
  for (size_t i = 0; i < samples.size(); ++i) {
    const float v = samples[i] / 65535.0f;
    loaded.image.rgba[i] = i % 4 == 3 ? v : SrgbDecode(v) * kPngWhiteSceneValue;
  }
  DropAlpha(loaded);
  return loaded;
}

// ---- The source

// Why `path` cannot be read as a picture, or empty when it is a regular file.
std::string WhyNotAFile(const std::string& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  // Tested before `error`, which a missing path may set as well, so that the user reads the plain
  // wording.
  if (status.type() == fs::file_type::not_found) {
    return "no such file";
  }
  if (error) {
    return error.message();
  }
  if (status.type() == fs::file_type::directory) {
    return "is a folder, not a picture file";
  }
  if (status.type() != fs::file_type::regular) {
    return "is not a regular file";
  }
  return {};
}

// FILE, or FILE:PART when the whole text is no file but the text before its last ':' is.
std::pair<std::string, std::string> SplitSource(const std::string& source) {
  std::error_code error;
  const size_t colon = source.rfind(':');
  // An existing file wins as a whole, even with a ':' in its name. A ':' at the start leaves no
  // path to split off.
  if (fs::exists(source, error) || colon == std::string::npos || colon == 0) {
    return {source, ""};
  }
  const std::string path = source.substr(0, colon);
  // When neither reading exists, the whole text is returned, so the caller's message quotes what
  // the user typed.
  if (!fs::exists(path, error)) {
    return {source, ""};
  }
  return {path, source.substr(colon + 1)};
}

std::string LowerExtension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 would be as signed chars.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

}  // namespace

std::optional<LoadedScene> LoadScene(const std::string& source, std::string& error) {
  const auto [path, part] = SplitSource(source);
  // Comes before the extension check, so a missing file is reported as missing whatever its name
  // ends in.
  if (const std::string why = WhyNotAFile(path); !why.empty()) {
    error = path + ": " + why;
    return std::nullopt;
  }
  const std::string extension = LowerExtension(path);
  // A part given for another format is refused, not silently ignored.
  if (!part.empty() && extension != ".exr") {
    error = source + ": only OpenEXR files have parts to choose";
    return std::nullopt;
  }
  std::optional<LoadedScene> scene;
  // Loaders give the bare reason; the path is put in front of it in one place below. `error` is
  // left untouched on success.
  std::string reason;
  if (extension == ".exr") {
    scene = LoadExr(path, part, reason);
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
