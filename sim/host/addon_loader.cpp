// Loading an add-on file the way the host does. The add-on exports its DllMain; the loader calls
// it as Windows would: process attach right after the load, process detach right before the
// unload, and an attach that returns false fails the load (detach, then unload).
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

#include "sim/host/host_state.h"

namespace luxara::sim {

namespace {

// Process notification reasons, with the system's numbers.
constexpr uint32_t kProcessDetach = 0;
constexpr uint32_t kProcessAttach = 1;

using DllMainFn = int (*)(void* instance, uint32_t reason, void* reserved);

// Loads run one at a time, so a registration during a load belongs to that load's add-on.
std::mutex& LoaderMutex() {
  static std::mutex mutex;
  return mutex;
}

// Libraries this loader loaded and has not unloaded; guarded by the loader mutex.
std::set<void*>& LiveLibraries() {
  static std::set<void*> libraries;
  return libraries;
}

LoadOutcome Refused(const std::string& path, std::string error) {
  LoadOutcome outcome;
  outcome.error = std::move(error);
  HostLogMessage(1, "Failed to load add-on " + path + ": " + outcome.error);
  return outcome;
}

std::string ExportedText(void* library, const char* name) {
  const auto* text = static_cast<const char* const*>(dlsym(library, name));
  return text == nullptr || *text == nullptr ? std::string() : std::string(*text);
}

struct MappedRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
};

// The span of the library's loaded segments, found from one of its exports.
MappedRange MappedRangeOf(void* library) {
  Dl_info info = {};
  void* symbol = dlsym(library, "NAME");
  if (symbol == nullptr || dladdr(symbol, &info) == 0) {
    return {};
  }
  struct Search {
    const void* base;
    MappedRange range;
  } search{info.dli_fbase, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* module, size_t, void* data) {
        auto* search = static_cast<Search*>(data);
        MappedRange range{UINTPTR_MAX, 0};
        for (int i = 0; i < module->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = module->dlpi_phdr[i];
          if (segment.p_type == PT_LOAD) {
            range.begin = std::min<uintptr_t>(range.begin, module->dlpi_addr + segment.p_vaddr);
            range.end = std::max<uintptr_t>(range.end,
                                            module->dlpi_addr + segment.p_vaddr + segment.p_memsz);
          }
        }
        if (range.begin <= reinterpret_cast<uintptr_t>(search->base) &&
            reinterpret_cast<uintptr_t>(search->base) < range.end) {
          search->range = range;
          return 1;
        }
        return 0;
      },
      &search);
  return search.range;
}

void BeginLoad() {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.loading = true;
  state.registered_while_loading = nullptr;
}

reshade::exports::module_handle EndLoad() {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.loading = false;
  return state.registered_while_loading;
}

}  // namespace

LoadOutcome LoadAddon(const std::string& path) {
  std::lock_guard loader_lock(LoaderMutex());
  HostLogMessage(3, "Loading add-on from " + path);
  // A second load of a loaded file would only raise its reference count: no second attach
  // happens for one load, so it is refused rather than handed out twice.
  if (void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD); loaded != nullptr) {
    dlclose(loaded);
    return Refused(path, "the add-on is already loaded");
  }
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* load_error = dlerror();
    return Refused(path, load_error == nullptr ? "the library could not be loaded" : load_error);
  }
  const auto dll_main = reinterpret_cast<DllMainFn>(dlsym(library, "DllMain"));
  if (dll_main == nullptr) {
    dlclose(library);
    return Refused(path, "the library has no DllMain");
  }
  LoadOutcome outcome;
  BeginLoad();
  const bool attached = dll_main(library, kProcessAttach, nullptr) != 0;
  outcome.addon.registered_module = EndLoad();
  if (!attached) {
    dll_main(library, kProcessDetach, nullptr);
    dlclose(library);
    return Refused(path, "process attach failed");
  }
  LiveLibraries().insert(library);
  outcome.loaded = true;
  outcome.addon.path = path;
  outcome.addon.library = library;
  const MappedRange range = MappedRangeOf(library);
  outcome.addon.code_begin = range.begin;
  outcome.addon.code_end = range.end;
  outcome.addon.name = ExportedText(library, "NAME");
  outcome.addon.description = ExportedText(library, "DESCRIPTION");
  HostLogMessage(3, "Loaded add-on \"" + outcome.addon.name + "\" from " + path);
  return outcome;
}

UnloadOutcome UnloadAddon(const LoadedAddon& addon) {
  std::lock_guard loader_lock(LoaderMutex());
  UnloadOutcome outcome;
  // Unloading twice would close a handle that is no longer ours.
  if (LiveLibraries().erase(addon.library) == 0) {
    return outcome;
  }
  HostLogMessage(3, "Unloading add-on \"" + addon.name + "\"");
  const auto dll_main = reinterpret_cast<DllMainFn>(dlsym(addon.library, "DllMain"));
  if (dll_main != nullptr) {
    dll_main(addon.library, kProcessDetach, nullptr);
  }
  dlclose(addon.library);
  void* still_loaded = dlopen(addon.path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  outcome.unloaded = still_loaded == nullptr;
  if (still_loaded != nullptr) {
    dlclose(still_loaded);
    HostLogMessage(2, "Add-on \"" + addon.name + "\" stayed mapped after its unload");
  }
  // Whatever the add-on left registered points into code that is gone (or going): drop it, as
  // the host must never call it again.
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  outcome.stale_event_callbacks = std::erase_if(
      state.events, [&](const EventRegistration& r) { return addon.Contains(r.callback); });
  if (outcome.stale_event_callbacks != 0) {
    state.PublishAll();
  }
  outcome.stale_overlays = std::erase_if(state.overlays, [&](const OverlayRegistration& o) {
    return addon.Contains(reinterpret_cast<const void*>(o.callback));
  });
  if (outcome.stale_event_callbacks + outcome.stale_overlays != 0) {
    state.log.Write(2, "Add-on \"" + addon.name + "\" left " +
                           std::to_string(outcome.stale_event_callbacks) + " event callbacks and " +
                           std::to_string(outcome.stale_overlays) + " overlays registered");
  }
  return outcome;
}

}  // namespace luxara::sim
