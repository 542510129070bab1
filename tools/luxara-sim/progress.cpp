#include "tools/luxara-sim/progress.h"

#include <unistd.h>

#include <cstdio>

namespace luxara::sim_tool {
namespace {

bool OnTerminal() {
  static const bool terminal = isatty(fileno(stderr)) != 0;
  return terminal;
}

}  // namespace

void ShowStep(const std::string& what) {
  // What was printed before the step comes first, also when both streams go to one file.
  std::fflush(stdout);
  if (OnTerminal()) {
    // Back to the line's start and clear it, so a shorter step leaves nothing of the last.
    std::fprintf(stderr, "\r\033[K%s...", what.c_str());
  } else {
    std::fprintf(stderr, "luxara-sim: %s...\n", what.c_str());
  }
  std::fflush(stderr);
}

void EndSteps() {
  if (OnTerminal()) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
}

}  // namespace luxara::sim_tool
