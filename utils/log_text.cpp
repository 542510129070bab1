/*
 * Formats values as fixed-width, zero-padded hexadecimal in stack buffers that hold the longest
 * result and its terminator.
 */
#include "utils/log_text.h"

#include <cinttypes>
#include <cstdio>

namespace luxara::utils::log_text {

std::string Handle(uint64_t handle) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%016" PRIx64, handle);
  return text;
}

std::string Hash(uint32_t hash) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08" PRIx32, hash);
  return text;
}

std::string Address(const void* address) {
  char text[24];
  // Widening to 64 bits keeps the argument matched to PRIX64 even where pointers are narrower.
  std::snprintf(text, sizeof(text), "%016" PRIX64,
                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)));
  return text;
}

}  // namespace luxara::utils::log_text
