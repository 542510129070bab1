// The compute-stage code the simulated device accepts: plain SPIR-V, or the simulated game's
// container around it. The game's programs must hash (CRC-32 of the whole code) to the hashes of
// the real game's programs, so the container carries four bytes after the SPIR-V that the game
// chose to make the hash come out right (sim/game/forged_bytecode.h). Layout, little-endian:
//   "LXBC" | u32 SPIR-V size in bytes | the SPIR-V | 4 forge bytes
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/gpu/compute.h"

namespace luxara::sim {

inline constexpr uint8_t kContainerMagic[4] = {'L', 'X', 'B', 'C'};
inline constexpr size_t kContainerHeaderBytes = 8;
inline constexpr size_t kForgeBytes = 4;

// The container's bytes with the forge bytes still zero.
std::vector<uint8_t> WrapSpirv(std::span<const uint8_t> spirv);

// The SPIR-V words in `code`, container or not; nothing when it is neither.
std::optional<gpu::Spirv> SpirvOfCode(std::span<const uint8_t> code);

}  // namespace luxara::sim
