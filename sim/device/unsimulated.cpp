/*
 * Sends one line per method name to a replaceable sink; a process-wide set remembers the names
 * already seen.
 */
#include "sim/device/unsimulated.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace luxara::sim {
namespace {

void WriteToStderr(const char* line) {
  std::fprintf(stderr, "%s\n", line);
}

std::atomic<UnsimulatedSink> sink{WriteToStderr};

}  // namespace

void SetUnsimulatedSink(UnsimulatedSink new_sink) {
  sink.store(new_sink == nullptr ? WriteToStderr : new_sink);
}

void ReportUnsimulated(const char* method) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  {
    const std::lock_guard lock(mutex);
    // The set compares text, so equal names from different call sites count as one.
    if (!reported.insert(method).second) {
      return;
    }
  }
  // Formatted and sent outside the lock, so a sink may itself report another method.
  const std::string line = std::string(method) + ": not simulated";
  sink.load()(line.c_str());
}

}  // namespace luxara::sim
