// A tiny test harness: one printed line per check, a final tally, and an exit code.
#pragma once

#include <string>

namespace luxara::windows_test {

// Records one check and prints "ok   <what>" or "FAIL <what>"; returns `passed`.
bool Check(bool passed, const std::string& what);

// Prints "windows: N passed, M failed" and returns the process exit code (0 only without
// failures and with at least one check run).
int Finish();

}  // namespace luxara::windows_test
