#include "sim/game/forged_bytecode.h"

#include <zlib.h>

#include <array>

#include "shaders/embedded.h"
#include "sim/device/bytecode.h"

namespace luxara::sim::game {
namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320;

// The table of the reflected CRC-32 that zlib computes, one step per byte.
std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1) ? (c >> 1) ^ kReflectedPolynomial : c >> 1;
    }
    table[i] = c;
  }
  return table;
}

const std::array<GameProgram, 7> kGamePrograms = {{
    {"LutBlend2Program", 0x0BAE0186},
    {"LutBaseProgram", 0x2FB33141},
    {"LutBlend1Program", 0x367404A4},
    {"LutBlend4Program", 0x83FBD99D},
    {"LutBlend3Program", 0x95586763},
    {"LensEffectsProgram", 0x22C4D091},
    {"ToneMapProgram", 0xCC48C9CA},
}};

}  // namespace

std::array<uint8_t, 4> ForgeCrc32Suffix(std::span<const uint8_t> prefix, uint32_t target) {
  static const std::array<uint32_t, 256> table = MakeCrcTable();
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

std::span<const GameProgram> GamePrograms() {
  return kGamePrograms;
}

std::vector<uint8_t> ForgedProgram(std::string_view name, uint32_t hash) {
  const shaders::EmbeddedProgram* program =
      shaders::FindProgram(shaders::VanillaPrograms(), name, shaders::BytecodeFormat::kSpirv);
  if (program == nullptr) {
    return {};
  }
  std::vector<uint8_t> code = WrapSpirv(std::span(program->bytes, program->size));
  const std::span<const uint8_t> prefix(code.data(), code.size() - kForgeBytes);
  const std::array<uint8_t, 4> suffix = ForgeCrc32Suffix(prefix, hash);
  std::copy(suffix.begin(), suffix.end(), code.end() - kForgeBytes);
  return code;
}

}  // namespace luxara::sim::game
