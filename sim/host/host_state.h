// The simulation host's shared state, used by its exported host functions and its C++ side.
// One mutex guards it; callbacks are always called without it, because they call back in.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "sim/host/config_file.h"
#include "sim/host/host_log.h"
#include "sim/host/sim_host.h"

namespace luxara::sim {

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

  // Appends to the trace; the caller holds the mutex.
  void Record(HostCall call);
};

HostState& State();

// The table handed out when no real one is plugged in: an address, never a callable table.
const void* PlaceholderImGuiTable();

}  // namespace luxara::sim
