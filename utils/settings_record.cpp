// The value operations of one Setting record.
#include <algorithm>
#include <bit>
#include <cstring>

#include "utils/settings.h"
#include "utils/shared_floats.h"

namespace luxara::utils::settings {

namespace {

bool HasTextBuffer(const Setting& setting) {
  return setting.text_buffer != nullptr && setting.text_buffer_size != 0;
}

// Bound values are read by the injection engine on other threads without the settings lock.
void StoreBound(float* binding, float value) {
  StoreSharedFloat(*binding, value);
}

// Bit-field rows treat the bound float as a 32-bit unsigned field.
uint32_t ReadField(float* binding) {
  return std::bit_cast<uint32_t>(LoadSharedFloat(*binding));
}

void StoreField(float* binding, uint32_t field) {
  StoreBound(binding, std::bit_cast<float>(field));
}

// The pattern index of a bit-field row: the current option, or the default when the current one
// is no valid index. Null when neither is, so broken data leaves the field alone.
const uint32_t* SelectedPattern(const Setting& setting) {
  const auto& patterns = setting.bit_values;
  if (setting.value_as_int >= 0 && static_cast<size_t>(setting.value_as_int) < patterns.size()) {
    return &patterns[static_cast<size_t>(setting.value_as_int)];
  }
  if (setting.default_value >= 0.0f &&
      setting.default_value < static_cast<float>(patterns.size())) {
    return &patterns[static_cast<size_t>(setting.default_value)];
  }
  return nullptr;
}

void WriteBitField(const Setting& setting) {
  const uint32_t* selected = SelectedPattern(setting);
  if (selected == nullptr) {
    return;
  }
  uint32_t mask = 0;
  for (const uint32_t& pattern : setting.bit_values) {
    if (&pattern != selected) {
      mask |= pattern;
    }
  }
  StoreField(setting.binding, (ReadField(setting.binding) & ~mask) | *selected);
}

}  // namespace

float Setting::GetValue() const {
  switch (value_type) {
    case SettingValueType::FLOAT:
      return value;
    case SettingValueType::INTEGER:
      return static_cast<float>(value_as_int);
    case SettingValueType::BOOLEAN:
      return value_as_int != 0 ? 1.0f : 0.0f;
    case SettingValueType::BUTTON:
    case SettingValueType::LABEL_TEXT:
    case SettingValueType::BULLET_TEXT:
    case SettingValueType::WRAPPED_TEXT:
    case SettingValueType::TEXT:
    case SettingValueType::CUSTOM:
    case SettingValueType::TEXT_INPUT:
      return 0.0f;
  }
  // Unknown kinds behave as float rows.
  return value;
}

float Setting::GetMax() const {
  switch (value_type) {
    case SettingValueType::INTEGER:
      return labels.empty() ? max : static_cast<float>(labels.size() - 1);
    case SettingValueType::BOOLEAN:
      return 1.0f;
    default:
      return max;
  }
}

std::string Setting::GetText() const {
  if (HasTextBuffer(*this)) {
    // Bounded: a caller's buffer without a terminator must not be read past its end.
    return std::string(text_buffer, strnlen(text_buffer, text_buffer_size));
  }
  return text_value;
}

void Setting::Write() {
  if (value_type == SettingValueType::TEXT_INPUT) {
    // Text rows only ever fill their caller's buffer; they hold no number for a binding.
    if (HasTextBuffer(*this)) {
      const size_t length = std::min(text_buffer_size - 1, text_value.size());
      std::memcpy(text_buffer, text_value.data(), length);
      text_buffer[length] = '\0';
    }
    return;
  }
  if (binding == nullptr) {
    return;
  }
  if (bit_values.empty()) {
    StoreBound(binding, parse(GetValue()));
    return;
  }
  WriteBitField(*this);
}

}  // namespace luxara::utils::settings
