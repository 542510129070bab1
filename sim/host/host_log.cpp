/*
 * Stamps each message with the UTC time and its severity, writes it to an optional file and to
 * stderr, and keeps its level and text in memory for later reading. One mutex guards the file
 * handle, the stderr threshold and the kept lines, so lines from several threads don't interleave.
 * The destructor takes no lock, so no other thread may still be using the log by then.
 */
#include "sim/host/host_log.h"

#include <chrono>
#include <ctime>

namespace luxara::sim {

namespace {

// Lines kept in memory for the tests; a long simulation keeps only the latest ones.
constexpr size_t kMaxKeptLines = 1 << 16;

std::string TimeOfDay() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder keeps the part below a second: 3,723,045 ms past midnight leaves 45, printed as
  // 01:02:03.045.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm parts = {};
  gmtime_r(&seconds, &parts);
  char text[32];
  std::snprintf(text, sizeof(text), "%02d:%02d:%02d.%03d", parts.tm_hour, parts.tm_min,
                parts.tm_sec, static_cast<int>(millis));
  return text;
}

}  // namespace

std::string LogLevelName(int level) {
  switch (level) {
    case 1:
      return "ERROR";
    case 2:
      return "WARN";
    case 3:
      return "INFO";
    case 4:
      return "DEBUG";
    default:
      return "LEVEL" + std::to_string(level);
  }
}

HostLog::~HostLog() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

bool HostLog::Open(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Closing first lets a second Open switch files, and an Open with an empty path stop file
  // logging, which counts as success.
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (path.empty()) {
    return true;
  }
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void HostLog::SetStderrLevel(int level) {
  std::lock_guard lock(mutex_);
  stderr_level_ = level;
}

void HostLog::Write(int level, const std::string& text) {
  const std::string line = TimeOfDay() + " | " + LogLevelName(level) + " | " + text + "\n";
  std::lock_guard lock(mutex_);
  if (file_ != nullptr) {
    std::fputs(line.c_str(), file_);
    // Flushing per line hands each one to the system at once, so a crash of the process doesn't
    // lose it.
    std::fflush(file_);
  }
  // The first test keeps 0 silent even for a line whose own level is 0 or lower.
  if (stderr_level_ > 0 && level <= stderr_level_) {
    std::fputs(line.c_str(), stderr);
  }
  // Dropping the older half, 32768 of 65536 lines, in one go avoids shifting the whole vector on
  // each later write.
  if (lines_.size() == kMaxKeptLines) {
    lines_.erase(lines_.begin(), lines_.begin() + kMaxKeptLines / 2);
  }
  lines_.push_back({level, text});
}

std::vector<LogLine> HostLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void HostLog::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace luxara::sim
