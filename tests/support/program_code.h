// Replacement code for tests in the format the shader module lets Vulkan devices (and the
// simulation host's Direct3D 12 device) take: SPIR-V.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace luxara::testing {

// A SPIR-V magic number followed by bytes that differ per seed; `size` is a multiple of 4.
std::vector<uint8_t> SpirvCode(uint32_t seed, size_t size = 256);

}  // namespace luxara::testing
