// The stored setting values: any text the configuration can hand back, cut to the add-on's read
// buffer. A float that reads is never not-a-number and reads back bit for bit from its shortest
// text; an integer that reads prints back as the digits it was read from.
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "utils/stored_numbers.h"

namespace {

namespace settings = luxara::utils::settings;

// The add-on reads numbers into 32 bytes, of which 31 may be text.
constexpr size_t kReadBuffer = 31;

void CheckFloat(const char* text) {
  const auto value = settings::ParseStoredFloat(text);
  if (!value) {
    return;
  }
  if (std::isnan(*value)) {
    std::abort();
  }
  std::array<char, 64> written{};
  const auto end = std::to_chars(written.data(), written.data() + written.size() - 1, *value).ptr;
  *end = '\0';
  const auto again = settings::ParseStoredFloat(written.data());
  if (!again || std::bit_cast<uint32_t>(*again) != std::bit_cast<uint32_t>(*value)) {
    std::abort();
  }
}

void CheckInt(const char* text) {
  const auto value = settings::ParseStoredInt(text);
  const bool negative = text[0] == '-';
  const size_t digits = std::strspn(text + (negative ? 1 : 0), "0123456789");
  if (!value) {
    return;
  }
  if (digits == 0) {
    std::abort();
  }
  // The same number as the digits say, leading zeros aside.
  const std::string read(text, (negative ? 1 : 0) + digits);
  if (std::strtoll(read.c_str(), nullptr, 10) != *value) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[kReadBuffer + 1] = {};
  std::memcpy(text, data, size < kReadBuffer ? size : kReadBuffer);
  CheckFloat(text);
  CheckInt(text);
  return 0;
}
