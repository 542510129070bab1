// The boundary between the host and the add-on's own code. The host calls our callbacks from the
// game's threads and cannot take an exception back: one escaping would end the game. Every
// callback the add-on gives the host (events and the overlay) is therefore the Guarded form of a
// handler, which catches anything the handler throws, logs it once at error level with the
// callback's name, and answers as if the handler had not been there (false, or nothing).
#pragma once

#include <atomic>
#include <exception>
#include <type_traits>

#include "host/events.h"
#include "host/exports.h"

namespace luxara::host {

// Logs "host::Guard(Exception in <callback>: <what>)" at error level, without allocating.
void LogEscapedException(const char* callback, const std::exception* error) noexcept;

namespace guard_detail {

template <typename Callback>
struct Boundary;

template <typename Result, typename... Args>
struct Boundary<Result (*)(Args...)> {
  template <auto Handler, const char* const& Name>
  static Result Call(Args... args) noexcept {
    static std::atomic<bool> reported{false};
    try {
      return Handler(args...);
    } catch (const std::exception& error) {
      if (!reported.exchange(true)) {
        LogEscapedException(Name, &error);
      }
    } catch (...) {
      if (!reported.exchange(true)) {
        LogEscapedException(Name, nullptr);
      }
    }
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
