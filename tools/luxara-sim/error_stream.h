// Where luxara-sim's own error messages go: to stderr for the user and, line by line, into the
// host log as errors, so that the log of a failed run says why it failed.
#pragma once

#include <cstdio>

namespace luxara::sim_tool {

// A stream that copies every line written to it to stderr and to the host log. The log's own
// echo to stderr is held back for these lines (they are on stderr already); `stderr_log_level`
// is the echo level to restore afterwards. Lives until the process ends.
std::FILE* OpenErrorStream(int stderr_log_level);

}  // namespace luxara::sim_tool
