/*
 * Builds a stdio stream whose write callback passes the bytes to stderr at once and collects them
 * into whole lines for the host log.
 */
#include "tools/luxara-sim/error_stream.h"

#include <sys/types.h>

#include <string>

#include "sim/host/sim_host.h"

namespace luxara::sim_tool {
namespace {

struct ErrorLines {
  int stderr_log_level;
  std::string pending;  // the start of a line not yet ended
};

void LogLine(const ErrorLines& lines, const std::string& line) {
  sim::SetStderrLogLevel(0);
  sim::HostLogMessage(1, line);
  sim::SetStderrLogLevel(lines.stderr_log_level);
}

// One call may carry part of a line or several lines: "a\nb" logs "a" and keeps "b" pending until
// a later write ends it. The full size is returned, so stdio takes the whole buffer as written.
ssize_t WriteLines(void* cookie, const char* data, size_t size) {
  auto* lines = static_cast<ErrorLines*>(cookie);
  std::fwrite(data, 1, size, stderr);
  std::fflush(stderr);
  lines->pending.append(data, size);
  for (size_t end = lines->pending.find('\n'); end != std::string::npos;
       end = lines->pending.find('\n')) {
    LogLine(*lines, lines->pending.substr(0, end));
    lines->pending.erase(0, end + 1);
  }
  return static_cast<ssize_t>(size);
}

}  // namespace

std::FILE* OpenErrorStream(int stderr_log_level) {
  // Static because the stream keeps a pointer to it after this function returns. The initialiser
  // runs only on the first call, so the level is assigned again for later ones.
  static ErrorLines lines{stderr_log_level, {}};
  lines.stderr_log_level = stderr_log_level;
  cookie_io_functions_t functions{};
  functions.write = WriteLines;
  std::FILE* stream = fopencookie(&lines, "w", functions);
  if (stream == nullptr) {
    return stderr;
  }
  // Line-buffered, so each message reaches both places when its line ends.
  std::setvbuf(stream, nullptr, _IOLBF, 0);
  return stream;
}

}  // namespace luxara::sim_tool
