/*
 * Keeps the add-on's log lines in one process-wide list behind a mutex, fed by the exported C
 * functions at the end, which accept any registration and ignore their pointer argument.
 */
#include "tests/support/log_host.h"

#include <cstdint>

namespace luxara::testing {

LogHost& LogHost::Instance() {
  static LogHost host;
  return host;
}

void LogHost::Record(int level, const char* text) {
  std::lock_guard lock(mutex_);
  // A null text is stored as an empty string, since building a std::string from null is undefined.
  lines_.push_back({level, text == nullptr ? "" : text});
}

std::vector<LoggedLine> LogHost::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void LogHost::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace luxara::testing

// The exports the add-on looks the host up by, and its log.
#define LUXARA_LOG_HOST_EXPORT extern "C" __attribute__((visibility("default")))

LUXARA_LOG_HOST_EXPORT bool ReShadeRegisterAddon(void*, uint32_t) {
  return true;
}
LUXARA_LOG_HOST_EXPORT void ReShadeUnregisterAddon(void*) {}
LUXARA_LOG_HOST_EXPORT void ReShadeLogMessage(void*, int level, const char* text) {
  luxara::testing::LogHost::Instance().Record(level, text);
}
