// The host as the settings suite needs it: an in-memory configuration behind the host's exported
// configuration functions, a record of registered overlays and the log. The functions are exported
// from the test executable, so the add-on's host wrappers find this executable as their host.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/exports.h"

namespace luxara::testing {

class FakeHost {
 public:
  static FakeHost& Instance();

  // Forgets every entry, write and overlay.
  void Reset();

  void Store(const std::string& section, const std::string& key, const std::string& text);
  std::optional<std::string> Stored(const std::string& section, const std::string& key) const;
  // Every entry of one section.
  std::map<std::string, std::string> Section(const std::string& section) const;
  // Every SetConfigValue call as (section, key), in order.
  std::vector<std::pair<std::string, std::string>> Writes() const;
  void ClearWrites();

  // Every line the add-on logged, as (level, text), in order.
  std::vector<std::pair<int, std::string>> LogLines() const;

  // Makes size queries of one entry report `size` bytes, as a damaged host might.
  void ReportSize(const std::string& section, const std::string& key, size_t size);

  struct Overlay {
    std::string title;
    reshade::exports::overlay_callback callback;
  };
  std::vector<Overlay> Overlays() const;

  // The host side of the exported functions.
  bool GetConfigValue(const char* section, const char* key, char* value, size_t* size);
  void SetConfigValue(const char* section, const char* key, const char* value);
  void RegisterOverlay(const char* title, reshade::exports::overlay_callback callback);
  void UnregisterOverlay(const char* title, reshade::exports::overlay_callback callback);
  void LogMessage(int level, const char* text);

 private:
  using Key = std::pair<std::string, std::string>;
  mutable std::mutex mutex_;
  std::map<Key, std::string> entries_;
  std::map<Key, size_t> reported_sizes_;
  std::vector<Key> writes_;
  std::vector<Overlay> overlays_;
  std::vector<std::pair<int, std::string>> log_lines_;
};

}  // namespace luxara::testing
