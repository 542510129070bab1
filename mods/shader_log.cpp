/*
 * Formats handles and addresses as text and joins origin and details into one host log line.
 * Nothing is added in between or after, so callers supply the closing parenthesis themselves.
 */
#include "mods/shader_log.h"

#include <cinttypes>
#include <cstdio>

#include "host/binding.h"

namespace luxara::mods::shader {

std::string HandleText(uint64_t handle) {
  // Two characters for 0x, 16 digits and the terminating zero make 19.
  char text[19];
  std::snprintf(text, sizeof(text), "0x%016" PRIx64, handle);
  return text;
}

std::string HandleText(const void* object) {
  return HandleText(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)));
}

std::string AddressDecimal(const void* address) {
  return std::to_string(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(address)));
}

void Log(int level, std::string_view origin, std::string_view details) {
  std::string line;
  line.reserve(origin.size() + details.size());
  line.append(origin).append(details);
  host::LogMessage(level, line.c_str());
}

}  // namespace luxara::mods::shader
