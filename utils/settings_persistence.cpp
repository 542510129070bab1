// Storage of the rows' values in the host's configuration: the text each stored row is written
// as, and the validating reads that turn stored text back into clamped values.
#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "host/binding.h"
#include "utils/settings.h"
#include "utils/settings_module.h"
#include "utils/stored_numbers.h"

namespace luxara::utils::settings {

namespace {

// Numbers are read into a fixed buffer: 31 characters and the terminating NUL.
constexpr size_t kNumberBufferBytes = 32;
// A stored text larger than this is taken as damaged rather than allocated.
constexpr size_t kMaxStoredTextBytes = 64 * 1024;

bool IsStored(SettingValueType type) {
  return type == SettingValueType::FLOAT || type == SettingValueType::INTEGER ||
         type == SettingValueType::BOOLEAN || type == SettingValueType::TEXT_INPUT;
}

void LogTooLong(const Setting& setting, const std::string& section) {
  host::LogMessage(host::kLogWarning, ("utils::settings::Load(Ignored " + section + "/" +
                                       setting.key + ": the stored value is longer than " +
                                       std::to_string(kNumberBufferBytes - 1) + " characters)")
                                          .c_str());
}

// Reads a numeric entry as text; empty when the entry is missing or does not fit the buffer. The
// host cuts a value to the buffer it is given, and a number's prefix is another number, so the
// size is asked for first and checked again after the read.
std::optional<std::array<char, kNumberBufferBytes>> ReadNumberText(const Setting& setting,
                                                                   const std::string& section) {
  if (setting.key.empty()) {
    return std::nullopt;
  }
  size_t needed = 0;
  if (!host::GetConfigValue(section.c_str(), setting.key.c_str(), nullptr, &needed)) {
    return std::nullopt;
  }
  std::array<char, kNumberBufferBytes> text{};
  size_t size = text.size();
  if (needed > text.size()) {
    LogTooLong(setting, section);
    return std::nullopt;
  }
  if (!host::GetConfigValue(section.c_str(), setting.key.c_str(), text.data(), &size)) {
    return std::nullopt;
  }
  if (size > text.size()) {
    LogTooLong(setting, section);
    return std::nullopt;
  }
  text.back() = '\0';
  return text;
}

void LoadFloat(Setting& setting, const std::string& section) {
  const auto text = ReadNumberText(setting, section);
  const std::optional<float> stored = text ? ParseStoredFloat(text->data()) : std::nullopt;
  setting.value = stored.value_or(setting.default_value);
  if (setting.value > setting.GetMax()) {
    setting.value = setting.GetMax();
  } else if (setting.value < setting.min) {
    setting.value = setting.min;
  }
}

void LoadInt(Setting& setting, const std::string& section) {
  const auto text = ReadNumberText(setting, section);
  const std::optional<int32_t> stored = text ? ParseStoredInt(text->data()) : std::nullopt;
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
