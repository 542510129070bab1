// Building log lines: handles as "0x" and 16 lower-case hexadecimal digits, shader hashes as "0x"
// and 8. Log lines are written on creation and destruction paths only, never per draw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/binding.h"

namespace luxara::utils::log_text {

std::string Handle(uint64_t handle);
std::string Hash(uint32_t hash);
// A pointer as the standard stream writes it on Windows: 16 upper-case digits, no prefix.
std::string Address(const void* address);

// Concatenates the parts and writes them to the host's log at `level`.
template <class... Parts>
void Log(int level, const Parts&... parts) {
  std::string line;
  (line.append(std::string_view(parts)), ...);
  host::LogMessage(level, line.c_str());
}

}  // namespace luxara::utils::log_text
