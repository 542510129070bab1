/*
 * Makes repeatable fake shader code: the same seed and size give the same bytes.
 */
#include "tests/support/program_code.h"

namespace luxara::testing {

std::vector<uint8_t> SpirvCode(uint32_t seed, size_t size) {
  constexpr uint32_t kSpirvMagic = 0x07230203;
  std::vector<uint8_t> code(size);
  uint32_t state = seed * 2654435761u + 7;
  for (uint8_t& byte : code) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  // Written lowest byte first, so the code starts with 03 02 23 07.
  for (int i = 0; i < 4; ++i) {
    code[i] = static_cast<uint8_t>(kSpirvMagic >> (8 * i));
  }
  return code;
}

}  // namespace luxara::testing
