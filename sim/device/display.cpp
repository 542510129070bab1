/*
 * Maps a display name to its DXGI colour-space number and builds the output description for that
 * number. Names match exactly and case-sensitively, so "HDR10" gives an empty optional instead of
 * a default.
 */
#include "sim/device/display.h"

namespace luxara::sim {
namespace {

// CIE xy chromaticities of the primaries.
constexpr float kBt709[3][2] = {{0.640f, 0.330f}, {0.300f, 0.600f}, {0.150f, 0.060f}};
constexpr float kBt2020[3][2] = {{0.708f, 0.292f}, {0.170f, 0.797f}, {0.131f, 0.046f}};
constexpr float kD65[2] = {0.3127f, 0.3290f};

// A panel holds a sustained full-frame level well below its highlight peak.
constexpr float kFullFrameShare = 0.6f;
constexpr float kBlackLevelNits = 0.005f;

}  // namespace

std::optional<uint32_t> DisplayColorSpaceByName(std::string_view name) {
  if (name == "hdr10") {
    return kDxgiColorSpaceHdr10;
  }
  if (name == "scrgb") {
    return kDxgiColorSpaceScRgb;
  }
  if (name == "sdr") {
    return kDxgiColorSpaceSrgb;
  }
  return std::nullopt;
}

platform::OutputDescription MakeDisplay(uint32_t dxgi_color_space, float peak_nits) {
  platform::OutputDescription desc;
  const bool hdr10 = dxgi_color_space == kDxgiColorSpaceHdr10;
  // HDR10 alone gets the BT.2020 primaries and, below, 10 bits; every other number falls back to
  // BT.709 and 8 bits.
  const auto& primaries = hdr10 ? kBt2020 : kBt709;
  desc.color_space = dxgi_color_space;
  desc.bits_per_color = hdr10 ? 10 : 8;
  for (int i = 0; i < 2; ++i) {
    desc.red_primary[i] = primaries[0][i];
    desc.green_primary[i] = primaries[1][i];
    desc.blue_primary[i] = primaries[2][i];
    desc.white_point[i] = kD65[i];
  }
  desc.min_luminance = kBlackLevelNits;
  desc.max_luminance = peak_nits;
  // A peak of 1000 nits gives a full-frame level of 600.
  desc.max_full_frame_luminance = peak_nits * kFullFrameShare;
  return desc;
}

}  // namespace luxara::sim
