// The simulation host's log: every line goes to the log file, and lines at or above a chosen
// severity also go to stderr, so a run shows its errors without burying them in debug output.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace luxara::sim {

struct LogLine {
  int level;
  std::string text;
};

class HostLog {
 public:
  HostLog() = default;
  ~HostLog();
  HostLog(const HostLog&) = delete;
  HostLog& operator=(const HostLog&) = delete;

  // Starts a new log file at `path` (an empty path: no file). False when it cannot be created.
  bool Open(const std::string& path);
  // Lines of level <= `level` (1 error .. 4 debug) are echoed to stderr; 0 echoes none.
  void SetStderrLevel(int level);

  void Write(int level, const std::string& text);

  // The lines written since the last Clear, in order.
  std::vector<LogLine> Lines() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  int stderr_level_ = 2;
  std::vector<LogLine> lines_;
};

// "ERROR", "WARN", "INFO" or "DEBUG"; "LEVEL<n>" for any other number.
std::string LogLevelName(int level);

}  // namespace luxara::sim
