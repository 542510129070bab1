// Replacement code for tests in the forms the shader module tells apart: SPIR-V, "DXBC"
// containers with or without a DXIL part, and damaged containers made from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace luxara::testing {

// A SPIR-V magic number followed by words that differ per seed; `size` is a multiple of 4.
std::vector<uint8_t> SpirvCode(uint32_t seed, size_t size = 256);

struct ContainerPart {
  std::string fourcc;  // four characters
  std::vector<uint8_t> data;
};

// A "DXBC" container of `parts`: header (zero digest, version 1.0, size, part count), the part
// offsets, then each part's code, size and data.
std::vector<uint8_t> DxbcContainer(const std::vector<ContainerPart>& parts);

// A DXIL part's data: the program header (compute, shader model 6.6), the bitcode header and
// `bitcode_bytes` of bitcode that starts with the bitcode magic and differs per seed.
std::vector<uint8_t> DxilPartData(uint32_t seed, size_t bitcode_bytes = 64);

// A container with an SFI0 part and a whole DXIL part.
std::vector<uint8_t> DxilContainer(uint32_t seed);

}  // namespace luxara::testing
