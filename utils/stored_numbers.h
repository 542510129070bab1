// Reading the numbers the settings store in the host's configuration: what a stored text means,
// before the row clamps it. The texts come from a file the user may have edited, so any text is
// possible.
#pragma once

#include <cstdint>
#include <optional>

namespace luxara::utils::settings {

// A float in general decimal notation (fixed or exponent, "-" allowed, no "+", no leading blank,
// "inf" but no "nan") at the start of the NUL-terminated `text`; what follows the number is
// ignored. Beyond float range the value saturates to an infinity; below it, a subnormal or zero.
std::optional<float> ParseStoredFloat(const char* text);

// A base-10 int32 with an optional "-" (no "+") at the start of `text`, ending at the first
// non-digit. Nothing without digits or outside the 32-bit range.
std::optional<int32_t> ParseStoredInt(const char* text);

}  // namespace luxara::utils::settings
