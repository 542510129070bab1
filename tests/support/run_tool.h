// Runs a command-line tool the way a user does, through the shell, and keeps what it printed.
#pragma once

#include <string>

namespace luxara::tests {

struct ToolRun {
  // The exit status, or -1 when the tool did not exit normally or could not be started.
  int exit_status = -1;
  // Standard output and standard error, interleaved as printed.
  std::string output;
};

// Runs `tool` with `arguments` (already quoted for the shell as needed).
ToolRun RunTool(const std::string& tool, const std::string& arguments);

}  // namespace luxara::tests
