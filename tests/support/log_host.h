// A host that only records the add-on's log lines. Its functions are exported from the test
// executable (which must be built with exports on), so the add-on's host wrappers find the
// executable as their host and log into it.
#pragma once

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace luxara::testing {

struct LoggedLine {
  int level;
  std::string text;

  friend bool operator==(const LoggedLine&, const LoggedLine&) = default;
  friend std::ostream& operator<<(std::ostream& out, const LoggedLine& line) {
    return out << "[" << line.level << "] " << line.text;
  }
};

class LogHost {
 public:
  static LogHost& Instance();

  void Record(int level, const char* text);
  std::vector<LoggedLine> Lines() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<LoggedLine> lines_;
};

}  // namespace luxara::testing
