// The simulation host's shared state, used by its exported host functions and its C++ side.
// One mutex guards it; callbacks are always called without it, because they call back in.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/host/config_file.h"
#include "sim/host/host_log.h"
#include "sim/host/sim_host.h"

namespace luxara::sim {

// Event numbers the host dispatches by; higher numbers have no list.
inline constexpr size_t kEventNumbers = 128;

// The callbacks of one event as events are fired: a list published whole at every registration
// change and read without a lock or a copy, as the host reads its own. Every list published stays
// alive until the host is reset, since a dispatch may still be walking one that was replaced.
using CallbackList = std::vector<void*>;

struct HostState {
  std::mutex mutex;
  ConfigFile config;
  HostLog log;
  std::vector<AddonRegistration> addons;
  std::vector<EventRegistration> events;
  std::vector<OverlayRegistration> overlays;
  std::vector<HostCall> trace;
  size_t trace_dropped = 0;
  const void* imgui_table = nullptr;
  bool accept_addons = true;
  bool imgui_table_available = true;
  // While an add-on file is being loaded: the module it registered itself with.
  bool loading = false;
  reshade::exports::module_handle registered_while_loading = nullptr;

  std::array<std::atomic<const CallbackList*>, kEventNumbers> published{};
  std::vector<std::unique_ptr<const CallbackList>> published_lists;

  // Appends to the trace; the caller holds the mutex.
  void Record(HostCall call);
  // Publishes the list of `event` anew from `events`; the caller holds the mutex.
  void Publish(reshade::api::addon_event event);
  // Publishes every event's list anew; the caller holds the mutex.
  void PublishAll();
};

HostState& State();

// The table handed out when no real one is plugged in: an address, never a callable table.
const void* PlaceholderImGuiTable();

}  // namespace luxara::sim
