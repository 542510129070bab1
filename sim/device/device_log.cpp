/*
 * Routes device log lines to one process-wide sink, held in an atomic so it can be swapped while
 * other threads log; null restores stderr.
 */
#include "sim/device/device_log.h"

#include <atomic>
#include <cstdio>

namespace luxara::sim {
namespace {

void WriteToStderr(int /*level*/, const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

std::atomic<DeviceLogSink> sink{WriteToStderr};

}  // namespace

void SetDeviceLogSink(DeviceLogSink new_sink) {
  sink.store(new_sink == nullptr ? WriteToStderr : new_sink);
}

void DeviceLog(int level, const std::string& line) {
  sink.load()(level, line);
}

}  // namespace luxara::sim
