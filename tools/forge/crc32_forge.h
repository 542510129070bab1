// Forging a CRC-32: the four bytes that, appended to any prefix, make zlib's crc32 of the whole
// any chosen value. CRC-32 is linear, so four bytes always suffice. The simulated game forges its
// programs this way to carry the real game's hashes; the Windows test does the same for the
// programs it hands the add-on.
#pragma once

#include <zlib.h>

#include <array>
#include <cstdint>
#include <span>

namespace luxara::sim::game {

inline std::array<uint8_t, 4> ForgeCrc32Suffix(std::span<const uint8_t> prefix, uint32_t target) {
  constexpr uint32_t kReflectedPolynomial = 0xEDB88320;
  // The table of the reflected CRC-32 that zlib computes, one step per byte.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> entries{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) {
        c = (c & 1) ? (c >> 1) ^ kReflectedPolynomial : c >> 1;
      }
      entries[i] = c;
    }
    return entries;
  }();
  // Each step of the register r is r' = (r >> 8) ^ table[(r ^ byte) & 0xFF]. Four bytes b fed to
  // r give what four zero bytes give from r ^ b, and a zero-byte step can be undone: the top
  // byte of r' names the table entry (the top bytes of the entries are all different).
  const uint32_t before =
      static_cast<uint32_t>(crc32(0, prefix.data(), static_cast<uInt>(prefix.size()))) ^
      0xFFFFFFFFu;
  uint32_t state = target ^ 0xFFFFFFFFu;
  for (int step = 0; step < 4; ++step) {
    uint32_t index = 0;
    while ((table[index] >> 24) != (state >> 24)) {
      ++index;
    }
    state = ((state ^ table[index]) << 8) | index;
  }
  const uint32_t suffix = state ^ before;
  return {static_cast<uint8_t>(suffix), static_cast<uint8_t>(suffix >> 8),
          static_cast<uint8_t>(suffix >> 16), static_cast<uint8_t>(suffix >> 24)};
}

}  // namespace luxara::sim::game
