// The simulation host: the host functions an add-on calls (exported by this library under the
// host's names), and the C++ side through which the simulation and the tests drive it: where
// its configuration and log live, loading and unloading an add-on as the real host does, firing
// events at the registered callbacks, and looking at what the add-on registered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "host/events.h"
#include "host/exports.h"
#include "sim/host/host_log.h"

namespace luxara::sim {

// ---- Setting the host up

// Reads the configuration file at `path` (a missing file is an empty configuration; changes
// are saved there). Returns what was skipped while reading it.
std::vector<std::string> SetConfigPath(const std::string& path);
// Starts the log file at `path`. False when it cannot be created.
bool SetLogPath(const std::string& path);
// Log lines of this level or more severe (1 error .. 4 debug) also go to stderr; 0 for none.
void SetStderrLogLevel(int level);

// The ImGui function table handed out for version 19250. Until a real table is plugged in, the
// host hands out a placeholder that satisfies the add-on's attach but must never be called;
// DrawOverlays refuses to run with it. Null restores the placeholder.
void SetImGuiFunctionTable(const void* table);

// Test switches: the host refuses every add-on registration, or has no ImGui table to give.
void SetAcceptAddons(bool accept);
void SetImGuiTableAvailable(bool available);

// Forgets registrations, event callbacks, overlays, the call trace and the kept log lines, and
// restores the switches. The configuration and the log file stay.
void ResetHost();

// ---- Loading add-ons

struct LoadedAddon {
  // Whether `address` (a callback, say) lies in this add-on's mapped segments. By address
  // alone, so that it still answers once the add-on is unmapped.
  bool Contains(const void* address) const {
    const auto value = reinterpret_cast<uintptr_t>(address);
    return code_begin <= value && value < code_end;
  }

  std::string path;
  void* library = nullptr;
  // Where the add-on's segments are mapped: tells its callbacks apart from others'.
  uintptr_t code_begin = 0;
  uintptr_t code_end = 0;
  // The module handle the add-on registered itself with, or null.
  reshade::exports::module_handle registered_module = nullptr;
  std::string name;
  std::string description;
};

struct LoadOutcome {
  bool loaded = false;
  // Why not, when not loaded.
  std::string error;
  LoadedAddon addon;
};

// Loads an add-on file as the host does and calls its exported DllMain with process attach
// (the library handle as instance). An attach that returns false makes the load fail: the
// loader then calls process detach and unloads the library before this returns. A file that is
// already loaded is refused: one load, one attach.
LoadOutcome LoadAddon(const std::string& path);

struct UnloadOutcome {
  // False when the library stayed mapped after the unload.
  bool unloaded = false;
  // Callbacks of the add-on still registered after its detach; the host drops them.
  size_t stale_event_callbacks = 0;
  size_t stale_overlays = 0;
};

// Calls the add-on's DllMain with process detach, then unloads it. An add-on that is not loaded
// (already unloaded, or never loaded by LoadAddon) is left alone: `unloaded` is false.
UnloadOutcome UnloadAddon(const LoadedAddon& addon);

// ---- Looking at what add-ons did

enum class HostCallKind {
  register_addon,
  unregister_addon,
  get_imgui_function_table,
  register_event,
  unregister_event,
  register_overlay,
  unregister_overlay,
  log_message,
  get_config_value,
  set_config_value,
};

// One call of a host function, in the order calls arrived. `number` holds the API version, the
// ImGui version, the event number or the log level; `text` the overlay title, the log text or
// "section/key".
struct HostCall {
  HostCallKind kind;
  reshade::exports::module_handle module = nullptr;
  uint32_t number = 0;
  const void* callback = nullptr;
  std::string text;
};

std::vector<HostCall> CallTrace();
void ClearCallTrace();

struct AddonRegistration {
  reshade::exports::module_handle module;
  uint32_t api_version;
};
std::vector<AddonRegistration> RegisteredAddons();

struct EventRegistration {
  reshade::api::addon_event event;
  void* callback;
};
// Every registered event callback, in registration order.
std::vector<EventRegistration> EventRegistrations();
std::vector<void*> EventCallbacks(reshade::api::addon_event event);
// The callbacks FireEvent calls for `event`, read as the host reads them when it fires an event:
// without a lock and without a copy. Valid until the host is reset.
std::span<void* const> PublishedCallbacks(reshade::api::addon_event event);

struct OverlayRegistration {
  std::string title;
  reshade::exports::overlay_callback callback;
};
std::vector<OverlayRegistration> Overlays();

// Calls every registered overlay with `runtime`. False (and nothing drawn) while the ImGui table
// is the placeholder.
bool DrawOverlays(reshade::api::effect_runtime* runtime);

std::optional<std::string> ConfigValue(const std::string& section, const std::string& key);

// Writes the configuration file, as the host does when it shuts down, if anything in it changed.
// False (and logged) when it cannot.
bool SaveConfig();

std::vector<LogLine> LogLines();

// Writes a line of the host's own to its log.
void HostLogMessage(int level, const std::string& text);

// ---- Firing events

// Calls every callback registered for E with `args`, in registration order, from the list as it
// stood when the call began (a callback registered or unregistered meanwhile, by another thread,
// is seen from the next event on, as with the host). For events whose
// callbacks return bool, returns whether any returned true (the host then skips or replaces
// its own action); otherwise returns false. Arguments the callback takes by reference are
// passed by reference: what a callback writes into them (create_pipeline_layout's count and
// parameter pointer) is what the next callback and the caller see.
template <reshade::api::addon_event E, typename... Args>
bool FireEvent(Args&&... args) {
  using Callback = reshade::api::addon_event_callback<E>;
  bool any_true = false;
  for (void* callback : PublishedCallbacks(E)) {
    const auto typed = reinterpret_cast<Callback>(callback);
    if constexpr (std::is_same_v<std::invoke_result_t<Callback, Args...>, bool>) {
      any_true = typed(args...) || any_true;
    } else {
      typed(args...);
    }
  }
  return any_true;
}

}  // namespace luxara::sim
