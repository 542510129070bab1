// The hash that names a shader program: the standard CRC-32 (zlib's polynomial) of its bytecode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace luxara::utils {

uint32_t ShaderHash(const void* code, size_t size);

}  // namespace luxara::utils
