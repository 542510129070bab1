// Encoding and decoding of texels in the formats the core supports, for checking GPU results.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/gpu/compute.h"

namespace luxara::sim::gpu {

// IEEE half from float, round to nearest even; normal and zero values only (what tests use).
inline uint16_t HalfOf(float value) {
  const uint32_t bits = std::bit_cast<uint32_t>(value);
  const uint32_t sign = (bits >> 16) & 0x8000;
  // Moves the exponent from the float bias 127 to the half bias 15. For 1.0 that gives 127 - 127 +
  // 15 = 15, and 15 << 10 is 0x3C00, one as a half.
  const int exponent = static_cast<int>((bits >> 23) & 0xff) - 127 + 15;
  // Magnitudes below 2^-14 would need a subnormal half; they become zero and keep their sign.
  if ((bits & 0x7fffffff) == 0 || exponent <= 0) {
    return static_cast<uint16_t>(sign);
  }
  uint32_t mantissa = bits & 0x7fffff;
  uint32_t half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
  // The 13 bits that do not fit decide the rounding, with 0x1000 as the exact middle. A tie goes
  // up only from an odd half. 1/3 leaves 0xAAB, below the middle, and stays at 0x3555.
  const uint32_t rest = mantissa & 0x1fff;
  if (rest > 0x1000 || (rest == 0x1000 && (half & 1))) {
    // A full mantissa carries into the exponent, which is the right result: the next half above
    // 0x3BFF is 0x3C00.
    ++half;
  }
  return static_cast<uint16_t>(sign | half);
}

// Exponent 0 marks a subnormal, counted in steps of 2^-24. Otherwise the hidden bit 0x400 is put
// back: 0x3C00 gives 1024 * 2^(15 - 25) = 1. A float holds these values exactly.
inline float FloatOfHalf(uint16_t half) {
  const int exponent = (half >> 10) & 0x1f;
  const float magnitude =
      exponent == 0 ? std::ldexp(static_cast<float>(half & 0x3ff), -24)
                    : std::ldexp(static_cast<float>((half & 0x3ff) | 0x400), exponent - 25);
  return (half & 0x8000) ? -magnitude : magnitude;
}

// RGBA texels (4 floats each) in the texture's format.
inline std::vector<std::byte> EncodeTexels(Format format, const std::vector<float>& rgba) {
  // Integer division drops an incomplete texel at the end.
  const size_t count = rgba.size() / 4;
  std::vector<std::byte> bytes(count * BytesPerTexel(format));
  for (size_t t = 0; t < count; ++t) {
    const float* c = &rgba[4 * t];
    std::byte* out = &bytes[t * BytesPerTexel(format)];
    switch (format) {
      case Format::kR32G32B32A32Float:
        std::memcpy(out, c, 16);
        break;
      case Format::kR16G16B16A16Float:
        for (int i = 0; i < 4; ++i) {
          const uint16_t half = HalfOf(c[i]);
          std::memcpy(out + 2 * i, &half, 2);
        }
        break;
      case Format::kR8G8B8A8Unorm:
        for (int i = 0; i < 4; ++i) {
          // Inputs must lie in [0, 1], since the cast does not clamp. 1/16 becomes 15.94 and is
          // stored as 16.
          out[i] = static_cast<std::byte>(std::lround(c[i] * 255.0f));
        }
        break;
      case Format::kR10G10B10A2Unorm: {
        // Red sits in the lowest ten bits and alpha in the top two. A channel above 1 would spill
        // into its neighbour. Alpha 1/3 becomes 1 << 30.
        const uint32_t packed = static_cast<uint32_t>(std::lround(c[0] * 1023.0f)) |
                                static_cast<uint32_t>(std::lround(c[1] * 1023.0f)) << 10 |
                                static_cast<uint32_t>(std::lround(c[2] * 1023.0f)) << 20 |
                                static_cast<uint32_t>(std::lround(c[3] * 3.0f)) << 30;
        std::memcpy(out, &packed, 4);
        break;
      }
      case Format::kR32Float:
        // Only red is stored; the other three inputs are lost.
        std::memcpy(out, c, 4);
        break;
    }
  }
  return bytes;
}

// Back to RGBA floats; a single-channel format reads (r, 0, 0, 1).
inline std::vector<float> DecodeTexels(Format format, const std::vector<std::byte>& bytes) {
  const size_t count = bytes.size() / BytesPerTexel(format);
  std::vector<float> rgba(count * 4);
  for (size_t t = 0; t < count; ++t) {
    const std::byte* in = &bytes[t * BytesPerTexel(format)];
    float* c = &rgba[4 * t];
    switch (format) {
      case Format::kR32G32B32A32Float:
        std::memcpy(c, in, 16);
        break;
      case Format::kR16G16B16A16Float:
        for (int i = 0; i < 4; ++i) {
          uint16_t half;
          std::memcpy(&half, in + 2 * i, 2);
          c[i] = FloatOfHalf(half);
        }
        break;
      case Format::kR8G8B8A8Unorm:
        for (int i = 0; i < 4; ++i) {
          c[i] = static_cast<float>(std::to_integer<uint8_t>(in[i])) / 255.0f;
        }
        break;
      case Format::kR10G10B10A2Unorm: {
        uint32_t packed;
        std::memcpy(&packed, in, 4);
        c[0] = static_cast<float>(packed & 1023) / 1023.0f;
        c[1] = static_cast<float>((packed >> 10) & 1023) / 1023.0f;
        c[2] = static_cast<float>((packed >> 20) & 1023) / 1023.0f;
        // The shift leaves just the two alpha bits, so no mask is needed.
        c[3] = static_cast<float>(packed >> 30) / 3.0f;
        break;
      }
      case Format::kR32Float:
        std::memcpy(c, in, 4);
        c[1] = 0.0f;
        c[2] = 0.0f;
        c[3] = 1.0f;
        break;
    }
  }
  return rgba;
}

// Half a step of the format's precision, what rounding to it may cost, plus the float error of
// computing the step.
inline float Tolerance(Format format) {
  switch (format) {
    case Format::kR32G32B32A32Float:
    case Format::kR32Float:
      return 0.0f;
    case Format::kR16G16B16A16Float:
      // Halves between 1 and 2 are 1/1024 apart, so this is half a step there and more than enough
      // for values below 1.
      return 1.0f / 2048.0f;
    case Format::kR8G8B8A8Unorm:
      return 0.5001f / 255.0f;
    case Format::kR10G10B10A2Unorm:
      // This is the step of the ten-bit colour channels. The two-bit alpha has steps of 1/3, so a
      // test value for alpha must be a multiple of 1/3 to stay within it.
      return 0.5001f / 1023.0f;
  }
  return 0.0f;
}

}  // namespace luxara::sim::gpu
