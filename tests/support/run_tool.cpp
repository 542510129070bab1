/*
 * Sends a command line through popen, drains the pipe, then decodes the wait status.
 */
#include "tests/support/run_tool.h"

#include <sys/wait.h>

#include <cstdio>

namespace luxara::tests {

ToolRun RunTool(const std::string& tool, const std::string& arguments) {
  const std::string command = "'" + tool + "' " + arguments + " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  char buffer[512];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
    run.output.append(buffer, read);
  }
  // pclose waits for the tool, so the output is read first: a full pipe would block it.
  const int status = pclose(pipe);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace luxara::tests
