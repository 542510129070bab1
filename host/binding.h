// How the add-on reaches its host: finding the host module, the host's exported functions, one
// pair of event-registration wrappers per host event, logging, configuration, the overlay and web
// links. Every wrapper does nothing when the host lacks the function it needs, so the add-on runs
// on with less rather than failing inside the game.
#pragma once

#include <cstddef>

#include "host/events.h"
#include "host/exports.h"
#include "platform/platform.h"

namespace luxara::host {

// Log levels of the host's log.
inline constexpr int kLogError = 1;
inline constexpr int kLogWarning = 2;
inline constexpr int kLogInfo = 3;
inline constexpr int kLogDebug = 4;

// How many module handles the host search examines at most.
inline constexpr int kMaxModulesSearched = 1024;

// The add-on's own module. The first call stores `instance` (the entry point's instance
// argument); every later call returns that first value and ignores its argument.
platform::ModuleHandle AddonModule(platform::ModuleHandle instance = nullptr);

// The host module: the first module of the process that exports both "ReShadeRegisterAddon" and
// "ReShadeUnregisterAddon". Remembered once found; null (and searched again next time) when no
// module qualifies or the modules cannot be listed.
platform::ModuleHandle FindHostModule();

// The search behind FindHostModule, over a given module list and symbol lookup, without caching:
// examines at most kMaxModulesSearched modules in the order the enumeration gives them.
using EnumerateModulesFn = int (*)(platform::ModuleHandle* modules, int capacity);
using FindSymbolFn = void* (*)(platform::ModuleHandle module, const char* name);
platform::ModuleHandle SearchHostModule(EnumerateModulesFn enumerate, FindSymbolFn find_symbol);

// An export of the host module, or null when there is no host or it lacks the function.
void* HostFunction(const char* name);

template <typename Fn>
Fn HostFunctionAs(const char* name) {
  return reinterpret_cast<Fn>(HostFunction(name));
}

// Registers `callback` for event E with the host. Resolves "ReShadeRegisterEvent" on its first
// call, once for the life of the process (thread-safe); does nothing when the host lacks it.
template <reshade::api::addon_event E>
void RegisterEventErased(void* callback) {
  static const auto host_register =
      HostFunctionAs<reshade::exports::register_event>(reshade::exports::kRegisterEvent);
  if (host_register != nullptr) {
    host_register(E, callback);
  }
}

template <reshade::api::addon_event E>
void UnregisterEventErased(void* callback) {
  static const auto host_unregister =
      HostFunctionAs<reshade::exports::unregister_event>(reshade::exports::kUnregisterEvent);
  if (host_unregister != nullptr) {
    host_unregister(E, callback);
  }
}

// The typed forms: a handler whose signature does not match its event does not compile.
template <reshade::api::addon_event E>
void RegisterEvent(reshade::api::addon_event_callback<E> callback) {
  RegisterEventErased<E>(reinterpret_cast<void*>(callback));
}

template <reshade::api::addon_event E>
void UnregisterEvent(reshade::api::addon_event_callback<E> callback) {
  UnregisterEventErased<E>(reinterpret_cast<void*>(callback));
}

// Writes `text` to the host's log at `level` under the add-on's module; nothing without a host.
void LogMessage(int level, const char* text);

// The host's global configuration (null runtime). GetConfigValue follows the host's size
// protocol: *size is the capacity of `value` on entry and the bytes the whole text needs with
// its terminator on return; true when the entry exists. False without a host.
bool GetConfigValue(const char* section, const char* key, char* value, size_t* size);
void SetConfigValue(const char* section, const char* key, const char* value);

void RegisterOverlay(const char* title, reshade::exports::overlay_callback callback);
void UnregisterOverlay(const char* title, reshade::exports::overlay_callback callback);

// Opens a web link in the user's default handler; failures are ignored.
void OpenLink(const char* url);
// Opens the link `prefix` followed by `suffix` (a base address and a code, for example).
void OpenLink(const char* prefix, const char* suffix);

}  // namespace luxara::host
