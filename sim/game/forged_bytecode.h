// The game's programs as the simulated game hands them to its device: the game's own program
// (our HLSL built with LUXARA_VANILLA) in a small container (sim/device/bytecode.h) whose four
// last bytes are chosen so that the CRC-32 of the whole equals the real program's hash, which is
// what the add-on recognises the program by.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tools/forge/crc32_forge.h"

namespace luxara::sim::game {

struct GameProgram {
  const char* name;  // the program's name in the embedded tables, e.g. "ToneMapProgram"
  uint32_t hash;     // the real game program's CRC-32
};

// The seven programs with the hashes of the game's originals.
std::span<const GameProgram> GamePrograms();

// The container of the named vanilla program, forged to `hash`; empty if there is no such
// program.
std::vector<uint8_t> ForgedProgram(std::string_view name, uint32_t hash);

}  // namespace luxara::sim::game
