/*
 * Hashes through zlib's size_t variant in one call, so long inputs need no splitting.
 */
#include "utils/shader_hash.h"

#include <zlib.h>

namespace luxara::utils {

uint32_t ShaderHash(const void* code, size_t size) {
  const uLong initial = crc32_z(0, nullptr, 0);
  return static_cast<uint32_t>(crc32_z(initial, static_cast<const Bytef*>(code), size));
}

}  // namespace luxara::utils
