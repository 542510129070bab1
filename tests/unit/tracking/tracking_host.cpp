/*
 * Keeps one process-wide record of event registrations and log lines, which the exported C
 * functions at the end fill and tests query. One mutex guards both lists, and each method that
 * touches them holds it only for its own duration. Callbacks and Lines return copies, so a test
 * can fire a callback that registers, unregisters or logs without a deadlock and without changing
 * the list being walked.
 */
#include "tests/unit/tracking/tracking_host.h"

#include <algorithm>

namespace luxara::testing {

TrackingHost& TrackingHost::Instance() {
  static TrackingHost host;
  return host;
}

void TrackingHost::Register(reshade::api::addon_event event, void* callback) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(event, callback);
}

// Removes the first entry that matches both event and callback, so a pair registered twice needs
// two calls. An unknown pair is ignored.
void TrackingHost::Unregister(reshade::api::addon_event event, void* callback) {
  std::lock_guard lock(mutex_);
  const auto found = std::find(events_.begin(), events_.end(), std::pair(event, callback));
  if (found != events_.end()) {
    events_.erase(found);
  }
}

void TrackingHost::Log(int level, const char* text) {
  std::lock_guard lock(mutex_);
  lines_.push_back({level, text});
}

std::vector<void*> TrackingHost::Callbacks(reshade::api::addon_event event) const {
  std::lock_guard lock(mutex_);
  std::vector<void*> found;
  for (const auto& [registered, callback] : events_) {
    if (registered == event) {
      found.push_back(callback);
    }
  }
  return found;
}

std::vector<TrackingHost::Line> TrackingHost::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool TrackingHost::Logged(int level, const std::string& text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(), [&](const Line& line) {
    return line.level == level && line.text.find(text) != std::string::npos;
  });
}

void TrackingHost::ClearLog() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace luxara::testing

// extern "C" keeps the names unmangled, and default visibility exports them even in a build with
// hidden visibility, so a lookup by name finds them.
#define LUXARA_TRACKING_HOST_EXPORT extern "C" __attribute__((visibility("default")))

LUXARA_TRACKING_HOST_EXPORT bool ReShadeRegisterAddon(void*, uint32_t) {
  return true;
}
LUXARA_TRACKING_HOST_EXPORT void ReShadeUnregisterAddon(void*) {}

LUXARA_TRACKING_HOST_EXPORT void ReShadeRegisterEvent(reshade::api::addon_event event,
                                                      void* callback) {
  luxara::testing::TrackingHost::Instance().Register(event, callback);
}

LUXARA_TRACKING_HOST_EXPORT void ReShadeUnregisterEvent(reshade::api::addon_event event,
                                                        void* callback) {
  luxara::testing::TrackingHost::Instance().Unregister(event, callback);
}

LUXARA_TRACKING_HOST_EXPORT void ReShadeLogMessage(void*, int level, const char* text) {
  luxara::testing::TrackingHost::Instance().Log(level, text);
}
