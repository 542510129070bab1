/*
 * Logs exceptions that escaped a handler, and opens or closes the gate that guarded callbacks
 * check on entry. CloseCallbacks shuts the gate and then polls the shared call counts until they
 * add up to zero or its patience runs out.
 */
#include "host/guard.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "host/binding.h"

namespace luxara::host {

void LogEscapedException(const char* callback, const std::exception* error) noexcept {
  // A fixed buffer: the exception may well be an allocation failure.
  char line[512];
  const char* what = error == nullptr ? "not a std::exception" : error->what();
  // snprintf cuts a long message to 511 characters and still terminates it.
  std::snprintf(line, sizeof(line), "host::Guard(Exception in %s: %s)", callback,
                what == nullptr ? "" : what);
  LogMessage(kLogError, line);
}

namespace {

uint64_t CallsInside() {
  // The sum is no snapshot: after the close, a slot already read can rise again, but only through
  // a call that skips its handler.
  uint64_t inside = 0;
  for (const guard_detail::CallCount& count : guard_detail::call_counts) {
    inside += count.calls.load(std::memory_order_seq_cst);
  }
  return inside;
}

}  // namespace

void OpenCallbacks() noexcept {
  guard_detail::callbacks_closed.store(false, std::memory_order_seq_cst);
}

bool CloseCallbacks(int64_t patience_ms) noexcept {
  guard_detail::callbacks_closed.store(true, std::memory_order_seq_cst);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(patience_ms);
  uint64_t inside = CallsInside();
  while (inside != 0) {
    // Tested only while calls remain, so a patience of 0 still succeeds when nothing is inside.
    if (std::chrono::steady_clock::now() >= give_up) {
      char line[160];
      std::snprintf(line, sizeof(line),
                    "host::CloseCallbacks(%llu callbacks still running after %lld ms)",
                    static_cast<unsigned long long>(inside), static_cast<long long>(patience_ms));
      LogMessage(kLogError, line);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    inside = CallsInside();
  }
  return true;
}

}  // namespace luxara::host
