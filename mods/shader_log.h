// Log lines of the constant-injection module: each names its origin, then the details, then a
// closing parenthesis, and goes to the host's log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace luxara::mods::shader {

// A host handle or object address as "0x" and 16 lower-case hexadecimal digits.
std::string HandleText(uint64_t handle);
std::string HandleText(const void* object);

// An address as an unsigned decimal number.
std::string AddressDecimal(const void* address);

// Writes `origin` followed by `details` at `level`.
void Log(int level, std::string_view origin, std::string_view details);

}  // namespace luxara::mods::shader
