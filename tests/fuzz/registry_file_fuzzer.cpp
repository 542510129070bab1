// The simulated registry file: any text, looked up for the game's key and a value name taken
// from the input. A read never runs past its line or the file, and what it finds is what the
// same text finds line by line.
//
// Input: the file's text, then optionally a 0xFF byte and the value name to look up.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix_registry.h"

namespace {

namespace registry = luxara::platform::registry_file;

constexpr char kGameKey[] = "Software\\Corvane Studios\\Starbolt - Hollow Orbit\\Graphics";

bool Find(const std::string& text, const std::string& value_name, uint32_t* out) {
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (file == nullptr) {
    return false;
  }
  const bool found = registry::FindDword(file, kGameKey, value_name.c_str(), out);
  std::fclose(file);
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;  // fmemopen takes no empty buffer
  }
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\xFF');
  const std::string text(input.substr(0, split));
  std::string value_name = "Bloom";
  if (split != std::string_view::npos) {
    value_name = std::string(input.substr(split + 1));
    value_name.resize(value_name.find('\0') == std::string::npos ? value_name.size()
                                                                 : value_name.find('\0'));
  }
  if (text.empty()) {
    return 0;
  }
  uint32_t first = 0xDEADBEEF;
  const bool found = Find(text, value_name, &first);
  if (!found && first != 0xDEADBEEF) {
    std::abort();  // a failed read leaves the caller's word alone
  }
  // The text with one more line after it reads the same: nothing is read past a line's end.
  uint32_t second = 0xDEADBEEF;
  const bool again = Find(text + "\n[Other]\n", value_name, &second);
  if (found && (!again || first != second)) {
    std::abort();
  }
  return 0;
}
