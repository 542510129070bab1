// Reading the numbers the settings store in the host's configuration.
#include "utils/stored_numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace luxara::utils::settings {

// A float in general decimal notation at the start of `text`. Not-a-number is no number: it
// would reach the GPU programs unclamped. Magnitudes beyond float range saturate to infinity
// (clamped later); below it they round to a subnormal or zero, however far beyond even double
// range the exponent goes.
std::optional<float> ParseStoredFloat(const char* text) {
  const char* end = text + std::strlen(text);
  float number = 0.0f;
  const auto [rest, error] = std::from_chars(text, end, number, std::chars_format::general);
  if (error == std::errc()) {
    return std::isnan(number) ? std::nullopt : std::optional<float>(number);
  }
  if (error != std::errc::result_out_of_range) {
    return std::nullopt;
  }
  // The matched text is a plain decimal number; strtod rounds it the same way and reports a
  // magnitude beyond double range as infinity or zero rather than failing.
  const std::string matched(text, rest);
  const double wide = std::strtod(matched.c_str(), nullptr);
  const double largest = std::numeric_limits<float>::max();
  if (std::fabs(wide) <= largest) {
    return static_cast<float>(wide);  // below the normal range: a subnormal or zero
  }
  const float infinity = std::numeric_limits<float>::infinity();
  return wide > 0.0 ? infinity : -infinity;
}

// A base-10 int32 with an optional "-" (no "+"), ending at the first non-digit.
std::optional<int32_t> ParseStoredInt(const char* text) {
  const bool negative = *text == '-';
  const char* digits = negative ? text + 1 : text;
  int64_t magnitude = 0;
  const char* cursor = digits;
  for (; *cursor >= '0' && *cursor <= '9'; ++cursor) {
    magnitude = magnitude * 10 + (*cursor - '0');
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
      return std::nullopt;
    }
  }
  if (cursor == digits) {
    return std::nullopt;
  }
  const int64_t number = negative ? -magnitude : magnitude;
  if (number > std::numeric_limits<int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<int32_t>(number);
}

}  // namespace luxara::utils::settings
