// Storage of the rows' values in the host's configuration: the text each stored row is written
// as, and the validating reads that turn stored text back into clamped values.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "addon/host.h"
#include "utils/settings.h"
#include "utils/settings_module.h"

namespace luxara::utils::settings {

namespace {

// Numbers are read into a fixed buffer; longer entries arrive cut to its size.
constexpr size_t kNumberBufferBytes = 32;
// A stored text larger than this is taken as damaged rather than allocated.
constexpr size_t kMaxStoredTextBytes = 64 * 1024;

bool IsStored(SettingValueType type) {
  return type == SettingValueType::FLOAT || type == SettingValueType::INTEGER ||
         type == SettingValueType::BOOLEAN || type == SettingValueType::TEXT_INPUT;
}

// Reads a numeric entry as text; empty when the entry is missing.
std::optional<std::array<char, kNumberBufferBytes>> ReadNumberText(const Setting& setting,
                                                                   const std::string& section) {
  if (setting.key.empty()) {
    return std::nullopt;
  }
  std::array<char, kNumberBufferBytes> text{};
  size_t size = text.size() - 1;
  if (!host::GetConfigValue(section.c_str(), setting.key.c_str(), text.data(), &size)) {
    return std::nullopt;
  }
  text.back() = '\0';
  return text;
}

// A float in general decimal notation at the start of `text`. Not-a-number is no number: it
// would reach the GPU programs unclamped. Magnitudes beyond float range saturate to infinity
// (clamped later); below it they round to a subnormal or zero, however far beyond even double
// range the exponent goes.
std::optional<float> ParseFloat(const char* text) {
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
std::optional<int32_t> ParseInt(const char* text) {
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

void LoadFloat(Setting& setting, const std::string& section) {
  const auto text = ReadNumberText(setting, section);
  const std::optional<float> stored = text ? ParseFloat(text->data()) : std::nullopt;
  setting.value = stored.value_or(setting.default_value);
  if (setting.value > setting.GetMax()) {
    setting.value = setting.GetMax();
  } else if (setting.value < setting.min) {
    setting.value = setting.min;
  }
}

void LoadInt(Setting& setting, const std::string& section) {
  const auto text = ReadNumberText(setting, section);
  const std::optional<int32_t> stored = text ? ParseInt(text->data()) : std::nullopt;
  setting.value_as_int = stored.value_or(TruncateToInt32(setting.default_value));
  const int32_t max = TruncateToInt32(setting.GetMax());
  const int32_t min = TruncateToInt32(setting.min);
  if (setting.value_as_int > max) {
    setting.value_as_int = max;
  } else if (setting.value_as_int < min) {
    setting.value_as_int = min;
  }
}

// The stored text, or nothing when it is missing, empty, unreadable or implausibly large.
std::optional<std::string> ReadText(const Setting& setting, const std::string& section) {
  if (setting.key.empty()) {
    return std::nullopt;
  }
  size_t size = 0;
  if (!host::GetConfigValue(section.c_str(), setting.key.c_str(), nullptr, &size) || size == 0 ||
      size > kMaxStoredTextBytes) {
    return std::nullopt;
  }
  std::vector<char> text(size + 1, '\0');
  size_t capacity = text.size();
  if (!host::GetConfigValue(section.c_str(), setting.key.c_str(), text.data(), &capacity)) {
    return std::nullopt;
  }
  text.back() = '\0';
  std::string result(text.data());
  if (result.empty()) {
    return std::nullopt;
  }
  return result;
}

void LoadText(Setting& setting, const std::string& section) {
  setting.text_value = ReadText(setting, section).value_or(setting.default_text);
}

template <typename Selects>
void LoadRows(const std::string& section, Selects selects) {
  const SettingTable* table = Module().table;
  if (table == nullptr) {
    return;
  }
  for (Setting* setting : *table) {
    if (!selects(*setting)) {
      continue;
    }
    SettingsLockGuard lock;
    Load(*setting, section);
    setting->Write();
  }
}

template <typename Selects>
void SaveRows(const std::string& section, Selects selects) {
  const SettingTable* table = Module().table;
  if (table == nullptr) {
    return;
  }
  for (const Setting* setting : *table) {
    if (setting->key.empty() || !IsStored(setting->value_type) || !selects(*setting)) {
      continue;
    }
    // The text is taken under the lock so a change on another thread is never read half-way;
    // the host call runs outside it.
    std::string text;
    {
      SettingsLockGuard lock;
      text = FormatStoredValue(*setting);
    }
    host::SetConfigValue(section.c_str(), setting->key.c_str(), text.c_str());
  }
}

bool IsGlobal(const Setting& setting) {
  return setting.is_global;
}
bool IsPerPreset(const Setting& setting) {
  return !setting.is_global;
}

}  // namespace

std::string FormatStoredValue(const Setting& setting) {
  switch (setting.value_type) {
    case SettingValueType::FLOAT: {
      // The shortest text that reads back as the very same float.
      std::array<char, 64> text{};
      const auto result = std::to_chars(text.data(), text.data() + text.size(), setting.value);
      return std::string(text.data(), result.ptr);
    }
    case SettingValueType::INTEGER:
    case SettingValueType::BOOLEAN:
      return std::to_string(setting.value_as_int);
    case SettingValueType::TEXT_INPUT:
      return setting.GetText();
    default:
      return {};
  }
}

void Load(Setting& setting, const std::string& section) {
  switch (setting.value_type) {
    case SettingValueType::FLOAT:
      LoadFloat(setting, section);
      break;
    case SettingValueType::INTEGER:
    case SettingValueType::BOOLEAN:
      LoadInt(setting, section);
      break;
    case SettingValueType::TEXT_INPUT:
      LoadText(setting, section);
      break;
    default:
      break;
  }
}

void LoadGlobalSettings() {
  LoadRows(kGlobalSection, IsGlobal);
}
void LoadPresetSettings(const std::string& section) {
  LoadRows(section, IsPerPreset);
}
void SaveGlobalSettings() {
  SaveRows(kGlobalSection, IsGlobal);
}
void SavePresetSettings(const std::string& section) {
  SaveRows(section, IsPerPreset);
}

}  // namespace luxara::utils::settings
