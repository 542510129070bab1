// The host as the tracking suite needs it: the event registration and log functions, exported
// from the test executable so that the add-on's host wrappers find this executable as their
// host. Tests fire events at what the utilities registered, and read the log lines they wrote.
#pragma once

#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/events.h"

namespace luxara::testing {

class TrackingHost {
 public:
  static TrackingHost& Instance();

  struct Line {
    int level;
    std::string text;
  };

  void Register(reshade::api::addon_event event, void* callback);
  void Unregister(reshade::api::addon_event event, void* callback);
  void Log(int level, const char* text);

  // Callbacks registered for `event`, in registration order.
  std::vector<void*> Callbacks(reshade::api::addon_event event) const;
  // How many callbacks of `event` are registered.
  size_t Registered(reshade::api::addon_event event) const { return Callbacks(event).size(); }

  std::vector<Line> Lines() const;
  // Whether a line at `level` contains `text`.
  bool Logged(int level, const std::string& text) const;
  void ClearLog();

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<reshade::api::addon_event, void*>> events_;
  std::vector<Line> lines_;
};

// Calls every callback of E with `args`; for bool events, whether any returned true.
template <reshade::api::addon_event E, typename... Args>
bool Fire(Args&&... args) {
  using Callback = reshade::api::addon_event_callback<E>;
  bool any_true = false;
  for (void* callback : TrackingHost::Instance().Callbacks(E)) {
    const auto typed = reinterpret_cast<Callback>(callback);
    if constexpr (std::is_same_v<std::invoke_result_t<Callback, Args...>, bool>) {
      any_true = typed(args...) || any_true;
    } else {
      typed(args...);
    }
  }
  return any_true;
}

}  // namespace luxara::testing
