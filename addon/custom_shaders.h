// The mod's replacements: seven of the game's compute programs, named by the CRC-32 of their
// bytecode, each with the embedded program that runs in its place. No entry has hooks: every
// replacement is unconditional and the settings act inside the programs through the block.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "mods/custom_shader.h"

namespace luxara::starbolt {

using CustomShaders = std::unordered_map<uint32_t, mods::shader::CustomShader>;

// Built during static initialisation, before the entry point runs; never changed afterwards.
extern const CustomShaders customShaders;

// The table's records in its iteration order, as the entry point hands them to the injection
// module's Use, which copies what it keeps.
std::vector<mods::shader::CustomShader> CustomShaderList();

}  // namespace luxara::starbolt
