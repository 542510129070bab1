/*
 * Counts passed and failed checks in two file-wide counters that Check raises and Finish turns
 * into the exit code, flushing each line so a crash loses none.
 */
#include "tests/windows/check.h"

#include <cstdio>

namespace luxara::windows_test {
namespace {

int passed_count = 0;
int failed_count = 0;

}  // namespace

bool Check(bool passed, const std::string& what) {
  (passed ? passed_count : failed_count) += 1;
  std::printf("%s %s\n", passed ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  return passed;
}

int Finish() {
  std::printf("windows: %d passed, %d failed\n", passed_count, failed_count);
  std::fflush(stdout);
  return failed_count == 0 && passed_count > 0 ? 0 : 1;
}

}  // namespace luxara::windows_test
