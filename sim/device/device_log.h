// Where the simulated device reports what it refuses (a layout over budget, a dispatch whose
// program the bound layout cannot serve): stderr until the simulation host installs its log.
#pragma once

#include <string>

namespace luxara::sim {

// Levels as the host's log has them: 1 error, 2 warning, 3 information, 4 debug.
using DeviceLogSink = void (*)(int level, const std::string& line);
void SetDeviceLogSink(DeviceLogSink sink);

void DeviceLog(int level, const std::string& line);

}  // namespace luxara::sim
