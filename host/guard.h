// The boundary between the host and the add-on's own code. The host calls our callbacks from the
// game's threads and cannot take an exception back: one escaping would end the game. Every
// callback the add-on gives the host (events and the overlay) is therefore the Guarded form of a
// handler, which catches anything the handler throws, logs it once at error level with the
// callback's name, and answers as if the handler had not been there (false, or nothing).
//
// The boundary also counts the calls inside it. The host calls its callbacks without a lock and
// unloads an add-on without waiting for them, so a call can still be running, or only just
// starting, when the add-on detaches; the detach closes the boundary (later calls answer as if
// the handler were not there) and waits until every call has left before it frees anything or
// lets its code be unmapped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <type_traits>

#include "host/events.h"
#include "host/exports.h"
#include "platform/platform.h"

namespace luxara::host {

// Logs "host::Guard(Exception in <callback>: <what>)" at error level, without allocating.
void LogEscapedException(const char* callback, const std::exception* error) noexcept;

// Opens the boundary: callbacks run their handlers. The attach calls it first.
void OpenCallbacks() noexcept;

// Closes the boundary, then waits until no call is inside it any more. A call that enters after
// the close answers as if its handler were not there. False (logged) when calls were still inside
// after `patience_ms`: the detach then goes on rather than hang the game under the loader lock.
bool CloseCallbacks(int64_t patience_ms) noexcept;

namespace guard_detail {

// Calls inside the boundary, counted on separate cache lines chosen by the calling thread's
// number, so that recording threads entering at once do not write one line: threads made in turn
// get lines of their own. (Chosen by stack address, two of four recording threads under Wine
// shared a line and spent most of their time on it.)
struct alignas(64) CallCount {
  std::atomic<uint64_t> calls{0};
};
inline constexpr size_t kCallCounts = 64;
inline CallCount call_counts[kCallCounts];
inline std::atomic<bool> callbacks_closed{false};

inline CallCount& CountOfThisCall() {
  return call_counts[platform::ThreadNumber() % kCallCounts];
}

template <typename Callback>
struct Boundary;

template <typename Result, typename... Args>
struct Boundary<Result (*)(Args...)> {
  template <auto Handler, const char* const& Name>
  static Result Call(Args... args) noexcept {
    static std::atomic<bool> reported{false};
    CallCount& count = CountOfThisCall();
    // Counted before the gate is read, and the detach closes the gate before it reads the
    // counts: either this call sees the gate closed, or the detach sees this call.
    count.calls.fetch_add(1, std::memory_order_seq_cst);
    if (!callbacks_closed.load(std::memory_order_seq_cst)) {
      try {
        if constexpr (std::is_void_v<Result>) {
          Handler(args...);
        } else {
          Result result = Handler(args...);
          count.calls.fetch_sub(1, std::memory_order_release);
          return result;
        }
      } catch (const std::exception& error) {
        if (!reported.exchange(true)) {
          LogEscapedException(Name, &error);
        }
      } catch (...) {
        if (!reported.exchange(true)) {
          LogEscapedException(Name, nullptr);
        }
      }
    }
    count.calls.fetch_sub(1, std::memory_order_release);
    if constexpr (!std::is_void_v<Result>) {
      return Result{};
    }
  }
};

template <reshade::api::addon_event E>
inline constexpr const char* kEventName = reshade::api::addon_event_name(E);

inline constexpr const char* kOverlayName = "overlay";

}  // namespace guard_detail

// The guarded callback of event E around `Handler`, which must have E's callback type. One
// function per (event, handler): registering and unregistering it pass the same pointer.
template <reshade::api::addon_event E, reshade::api::addon_event_callback<E> Handler>
inline constexpr reshade::api::addon_event_callback<E> Guarded = &guard_detail::Boundary<
    reshade::api::addon_event_callback<E>>::template Call<Handler, guard_detail::kEventName<E>>;

// The guarded overlay callback around `Handler`.
template <reshade::exports::overlay_callback Handler>
inline constexpr reshade::exports::overlay_callback GuardedOverlay = &guard_detail::Boundary<
    reshade::exports::overlay_callback>::template Call<Handler, guard_detail::kOverlayName>;

}  // namespace luxara::host
