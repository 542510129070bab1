/*
 * Keeps a configuration store, an overlay list and a log in memory and serves them through the
 * exported C functions that the add-on looks up by name. Each export drops the module and runtime
 * arguments it receives and forwards the rest to the one FakeHost instance, where tests seed
 * entries beforehand and inspect the results afterwards. One mutex guards all of that state, and
 * the getters return copies, so a test can look at a result while other calls go on.
 */
#include "tests/unit/settings/fake_host.h"

#include <algorithm>
#include <cstring>

namespace luxara::testing {

// The function-local static is built on first use, so an export may be called before any test has
// touched the host.
FakeHost& FakeHost::Instance() {
  static FakeHost host;
  return host;
}

// The instance outlives each test, so reported sizes and log lines are dropped as well; anything
// left would leak into the next test.
void FakeHost::Reset() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  reported_sizes_.clear();
  writes_.clear();
  overlays_.clear();
  log_lines_.clear();
}

void FakeHost::Store(const std::string& section, const std::string& key, const std::string& text) {
  std::lock_guard lock(mutex_);
  // Seeding bypasses the write record, so Writes shows just what came in through SetConfigValue.
  entries_[{section, key}] = text;
}

std::optional<std::string> FakeHost::Stored(const std::string& section,
                                            const std::string& key) const {
  std::lock_guard lock(mutex_);
  const auto entry = entries_.find({section, key});
  // A missing entry gives nullopt, which differs from an entry stored as empty text.
  return entry == entries_.end() ? std::nullopt : std::optional<std::string>(entry->second);
}

std::map<std::string, std::string> FakeHost::Section(const std::string& section) const {
  std::lock_guard lock(mutex_);
  std::map<std::string, std::string> found;
  for (const auto& [key, text] : entries_) {
    if (key.first == section) {
      found[key.second] = text;
    }
  }
  return found;
}

std::vector<std::pair<std::string, std::string>> FakeHost::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

void FakeHost::ClearWrites() {
  std::lock_guard lock(mutex_);
  writes_.clear();
}

std::vector<std::pair<int, std::string>> FakeHost::LogLines() const {
  std::lock_guard lock(mutex_);
  return log_lines_;
}

void FakeHost::LogMessage(int level, const char* text) {
  std::lock_guard lock(mutex_);
  // A null text is logged as an empty line, since building a std::string from null is undefined.
  log_lines_.emplace_back(level, text == nullptr ? "" : text);
}

void FakeHost::ReportSize(const std::string& section, const std::string& key, size_t size) {
  std::lock_guard lock(mutex_);
  // The override is consulted only for an entry that exists; a missing one still fails the query.
  reported_sizes_[{section, key}] = size;
}

std::vector<FakeHost::Overlay> FakeHost::Overlays() const {
  std::lock_guard lock(mutex_);
  return overlays_;
}

// A null value pointer makes this a size query. Sizes count the terminator: the text 1000 reports
// 5, and a buffer of 3 receives 10 plus the terminator while the full 5 is still reported.
bool FakeHost::GetConfigValue(const char* section, const char* key, char* value, size_t* size) {
  std::lock_guard lock(mutex_);
  const auto entry = entries_.find({section, key});
  if (entry == entries_.end() || size == nullptr) {
    return false;
  }
  const std::string& text = entry->second;
  // The zero check also keeps *size - 1 from wrapping around to a huge length.
  if (value != nullptr && *size != 0) {
    const size_t copied = std::min(text.size(), *size - 1);
    std::memcpy(value, text.data(), copied);
    value[copied] = '\0';
  }
  const auto reported = reported_sizes_.find({section, key});
  *size = reported == reported_sizes_.end() ? text.size() + 1 : reported->second;
  return true;
}

void FakeHost::SetConfigValue(const char* section, const char* key, const char* value) {
  std::lock_guard lock(mutex_);
  entries_[{section, key}] = value;
  writes_.emplace_back(section, key);
}

void FakeHost::RegisterOverlay(const char* title, reshade::exports::overlay_callback callback) {
  std::lock_guard lock(mutex_);
  overlays_.push_back({title, callback});
}

void FakeHost::UnregisterOverlay(const char* title, reshade::exports::overlay_callback callback) {
  std::lock_guard lock(mutex_);
  // Title and callback must both match, so an overlay registered under the same title with another
  // callback stays.
  std::erase_if(overlays_, [&](const Overlay& overlay) {
    return overlay.title == title && overlay.callback == callback;
  });
}

}  // namespace luxara::testing

// The exports the add-on looks up by name.
#define LUXARA_FAKE_HOST_EXPORT extern "C" __attribute__((visibility("default")))

LUXARA_FAKE_HOST_EXPORT bool ReShadeRegisterAddon(void*, uint32_t) {
  return true;
}
LUXARA_FAKE_HOST_EXPORT void ReShadeUnregisterAddon(void*) {}

LUXARA_FAKE_HOST_EXPORT void ReShadeLogMessage(void*, int level, const char* text) {
  luxara::testing::FakeHost::Instance().LogMessage(level, text);
}

LUXARA_FAKE_HOST_EXPORT bool ReShadeGetConfigValue(void*, reshade::api::effect_runtime*,
                                                   const char* section, const char* key,
                                                   char* value, size_t* size) {
  return luxara::testing::FakeHost::Instance().GetConfigValue(section, key, value, size);
}

LUXARA_FAKE_HOST_EXPORT void ReShadeSetConfigValue(void*, reshade::api::effect_runtime*,
                                                   const char* section, const char* key,
                                                   const char* value) {
  luxara::testing::FakeHost::Instance().SetConfigValue(section, key, value);
}

LUXARA_FAKE_HOST_EXPORT void ReShadeRegisterOverlay(const char* title,
                                                    reshade::exports::overlay_callback callback) {
  luxara::testing::FakeHost::Instance().RegisterOverlay(title, callback);
}

LUXARA_FAKE_HOST_EXPORT void ReShadeUnregisterOverlay(const char* title,
                                                      reshade::exports::overlay_callback callback) {
  luxara::testing::FakeHost::Instance().UnregisterOverlay(title, callback);
}
