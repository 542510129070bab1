#include "host/guard.h"

#include <cstdio>

#include "host/binding.h"

namespace luxara::host {

void LogEscapedException(const char* callback, const std::exception* error) noexcept {
  // A fixed buffer: the exception may well be an allocation failure.
  char line[512];
  const char* what = error == nullptr ? "not a std::exception" : error->what();
  std::snprintf(line, sizeof(line), "host::Guard(Exception in %s: %s)", callback,
                what == nullptr ? "" : what);
  LogMessage(kLogError, line);
}

}  // namespace luxara::host
