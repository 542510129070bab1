/*
 * Turns the text of the frame options into checked values. Each parser works on local copies and
 * assigns its output only once the whole text has passed, so a refused text leaves the caller's
 * value as it was. The error text quotes what was given.
 */
#include "tools/luxara-sim/frame_options.h"

#include <charconv>
#include <cmath>

namespace luxara::sim_tool {
namespace {

constexpr uint32_t kMaxFrames = 100000;
constexpr uint32_t kSizeStep = 8;  // the passes run in groups of 8 x 8 pixels

// The whole text must be digits: from_chars skips no spaces and takes no plus sign, and the end
// check refuses "12a". In that case value has already been set to 12, so callers must look at the
// result first.
bool ParseUnsigned(std::string_view text, uint32_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string ParseFrames(const std::string& text, uint32_t& frames) {
  uint32_t parsed = 0;
  if (!ParseUnsigned(text, parsed) || parsed == 0 || parsed > kMaxFrames) {
    return "--frames takes a number from 1 to " + std::to_string(kMaxFrames) + ", not \"" + text +
           "\"";
  }
  frames = parsed;
  return {};
}

std::string ParseSize(const std::string& text, uint32_t& width, uint32_t& height) {
  const size_t x = text.find('x');
  uint32_t w = 0, h = 0;
  const auto fits = [](uint32_t side) {
    return side >= kSizeStep && side <= sim::game::kMaxSceneSide && side % kSizeStep == 0;
  };
  // The test for a missing x comes first because x + 1 would wrap to 0. In "8x8x8" the second part
  // is "8x8", which fails to parse. A height of 1080 passes as 135 * 8, while 1084 leaves a
  // remainder of 4.
  if (x == std::string::npos || !ParseUnsigned(std::string_view(text).substr(0, x), w) ||
      !ParseUnsigned(std::string_view(text).substr(x + 1), h) || !fits(w) || !fits(h)) {
    return "--size takes WIDTHxHEIGHT, each a multiple of 8 from 8 to " +
           std::to_string(sim::game::kMaxSceneSide) + ", not \"" + text + "\"";
  }
  width = w;
  height = h;
  return {};
}

std::string ParseLutBuilder(const std::string& text, sim::game::LutBuilder& builder) {
  const auto parsed = sim::game::LutBuilderByName(text);
  if (!parsed) {
    return "--lut-builder takes base, blend1, blend2, blend3 or blend4, not \"" + text + "\"";
  }
  builder = *parsed;
  return {};
}

std::string ParseLutWeights(const std::string& text, std::array<float, 4>& weights) {
  std::array<float, 4> parsed{};
  size_t start = 0;
  for (size_t i = 0; i < parsed.size(); ++i) {
    // The first three weights end at a comma, the last at the end of the text. A fifth weight
    // therefore falls into the last piece, where parsing stops at its comma and stop != last
    // refuses it.
    const size_t end = i + 1 < parsed.size() ? text.find(',', start) : text.size();
    const char* first = text.data() + start;
    const char* last = text.data() + (end == std::string::npos ? text.size() : end);
    const auto [stop, error] = std::from_chars(first, last, parsed[i]);
    // from_chars also reads "nan", which both range comparisons would let through, hence the
    // isfinite test.
    if (end == std::string::npos || error != std::errc() || stop != last ||
        !std::isfinite(parsed[i]) || parsed[i] < 0.0f || parsed[i] > 1.0f) {
      return "--lut-weights takes four weights from 0 to 1, as A,B,C,D, not \"" + text + "\"";
    }
    start = end + 1;
  }
  weights = parsed;
  return {};
}

}  // namespace luxara::sim_tool
