/*
 * Wraps a named program's SPIR-V and overwrites the last bytes to reach a given CRC-32; an unknown
 * name yields an empty vector, which CreatePipelines treats as failure.
 */
#include "sim/game/forged_bytecode.h"

#include <array>

#include "shaders/embedded.h"
#include "sim/device/bytecode.h"
#include "tools/forge/crc32_forge.h"

namespace luxara::sim::game {
namespace {

// Order matters: pipelines are created in it, and Game::Programs pairs both by index.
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
  // The suffix is computed from these bytes, so they must not change afterwards. The container
  // must hold at least kForgeBytes.
  const std::span<const uint8_t> prefix(code.data(), code.size() - kForgeBytes);
  const std::array<uint8_t, 4> suffix = ForgeCrc32Suffix(prefix, hash);
  std::copy(suffix.begin(), suffix.end(), code.end() - kForgeBytes);
  return code;
}

}  // namespace luxara::sim::game
