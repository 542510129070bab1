/*
 * Looks for the host among the modules of the process and forwards the add-on's calls to functions
 * resolved from it by name. A lookup runs from HostFunctionAs through HostFunction to
 * FindHostModule, which calls SearchHostModule while no host is remembered. The logging,
 * configuration and overlay wrappers each keep the pointer their first call resolved, null
 * included, so the host must be loaded by then. Logging and configuration calls also pass
 * AddonModule(), so the entry point has to hand in its instance before the first of them.
 */
#include "host/binding.h"

#include <algorithm>
#include <atomic>
#include <string>

namespace luxara::host {

namespace {

bool ExportsHostFunctions(platform::ModuleHandle module, FindSymbolFn find_symbol) {
  return find_symbol(module, reshade::exports::kRegisterAddon) != nullptr &&
         find_symbol(module, reshade::exports::kUnregisterAddon) != nullptr;
}

}  // namespace

platform::ModuleHandle AddonModule(platform::ModuleHandle instance) {
  // Initialised once, by whichever call comes first: a call without an argument before the entry
  // point's would fix the handle at null for good.
  static const platform::ModuleHandle addon_module = instance;
  return addon_module;
}

platform::ModuleHandle SearchHostModule(EnumerateModulesFn enumerate, FindSymbolFn find_symbol) {
  platform::ModuleHandle modules[kMaxModulesSearched] = {};
  const int reported = enumerate(modules, kMaxModulesSearched);
  if (reported < 0) {
    return nullptr;
  }
  // The enumeration may report more modules than fit: with 1500 reported only the 1024 stored
  // handles are read, so the loop stays inside the array.
  const int examined = std::min(reported, kMaxModulesSearched);
  for (int i = 0; i < examined; ++i) {
    if (modules[i] != nullptr && ExportsHostFunctions(modules[i], find_symbol)) {
      return modules[i];
    }
  }
  return nullptr;
}

platform::ModuleHandle FindHostModule() {
  // Only a success is remembered: a host that loads later is still found.
  static std::atomic<platform::ModuleHandle> host_module{nullptr};
  // Threads that both see null here may both search; that costs time only, as each stores a module
  // that qualified.
  platform::ModuleHandle module = host_module.load(std::memory_order_acquire);
  if (module == nullptr) {
    module = SearchHostModule(platform::EnumerateModules, platform::FindSymbol);
    if (module != nullptr) {
      host_module.store(module, std::memory_order_release);
    }
  }
  return module;
}

void* HostFunction(const char* name) {
  platform::ModuleHandle host_module = FindHostModule();
  return host_module == nullptr ? nullptr : platform::FindSymbol(host_module, name);
}

void LogMessage(int level, const char* text) {
  static const auto host_log =
      HostFunctionAs<reshade::exports::log_message>(reshade::exports::kLogMessage);
  if (host_log != nullptr) {
    host_log(AddonModule(), level, text);
  }
}

bool GetConfigValue(const char* section, const char* key, char* value, size_t* size) {
  static const auto host_get =
      HostFunctionAs<reshade::exports::get_config_value>(reshade::exports::kGetConfigValue);
  // Without the function the && stops early, leaving `value` and *size as the caller set them.
  return host_get != nullptr && host_get(AddonModule(), nullptr, section, key, value, size);
}

void SetConfigValue(const char* section, const char* key, const char* value) {
  static const auto host_set =
      HostFunctionAs<reshade::exports::set_config_value>(reshade::exports::kSetConfigValue);
  if (host_set != nullptr) {
    host_set(AddonModule(), nullptr, section, key, value);
  }
}

void RegisterOverlay(const char* title, reshade::exports::overlay_callback callback) {
  static const auto host_register =
      HostFunctionAs<reshade::exports::register_overlay>(reshade::exports::kRegisterOverlay);
  if (host_register != nullptr) {
    host_register(title, callback);
  }
}

void UnregisterOverlay(const char* title, reshade::exports::overlay_callback callback) {
  static const auto host_unregister =
      HostFunctionAs<reshade::exports::unregister_overlay>(reshade::exports::kUnregisterOverlay);
  if (host_unregister != nullptr) {
    host_unregister(title, callback);
  }
}

void OpenLink(const char* url) {
  const std::string link(url == nullptr ? "" : url);
  platform::OpenUrl(link.c_str());
}

void OpenLink(const char* prefix, const char* suffix) {
  std::string link(prefix == nullptr ? "" : prefix);
  // A null part counts as empty, since building or appending a std::string from null is undefined.
  link += suffix == nullptr ? "" : suffix;
  platform::OpenUrl(link.c_str());
}

}  // namespace luxara::host
