/*
 * Holds the one state that the exported host functions and the simulation share, and the functions
 * that set it up, inspect it and reset it. Registrations live in plain vectors behind the mutex,
 * and the functions that look at them return copies. Firing events takes another path: Publish
 * turns the registrations of one event into a finished list and stores its address atomically, and
 * PublishedCallbacks reads that address without the mutex. The log is reached without the host's
 * mutex in places, since it has one of its own.
 */
#include "sim/host/host_state.h"

#include <algorithm>

namespace luxara::sim {

namespace {

// A long simulation keeps calling the host (logs, configuration); the trace keeps the start.
constexpr size_t kMaxTraceCalls = 1 << 16;

// Only the address of this byte matters: it is not null, so it passes for a table in a null check.
const unsigned char placeholder_imgui_table = 0;

}  // namespace

// Once 65536 calls are kept, later ones are only counted, which bounds the memory a long run
// takes.
void HostState::Record(HostCall call) {
  if (trace.size() < kMaxTraceCalls) {
    trace.push_back(std::move(call));
  } else {
    ++trace_dropped;
  }
}

// Builds the new list completely before storing its address, so a thread firing the event sees
// either the old list or the new one, never a half-filled one.
void HostState::Publish(reshade::api::addon_event event) {
  const auto number = static_cast<size_t>(event);
  if (number >= kEventNumbers) {
    return;
  }
  auto list = std::make_unique<CallbackList>();
  for (const EventRegistration& registration : events) {
    if (registration.event == event) {
      list->push_back(registration.callback);
    }
  }
  // The release store makes the list's contents visible to the thread that loads the address.
  // Moving the owning pointer afterwards does not move the list, so the address stays valid. An
  // empty list is stored as null and freed on return.
  published[number].store(list->empty() ? nullptr : list.get(), std::memory_order_release);
  if (!list->empty()) {
    published_lists.push_back(std::move(list));
  }
}

void HostState::PublishAll() {
  for (size_t number = 0; number < kEventNumbers; ++number) {
    Publish(static_cast<reshade::api::addon_event>(number));
  }
}

// Built on the first call, so it is ready even for code that runs during static initialisation.
HostState& State() {
  static HostState state;
  return state;
}

const void* PlaceholderImGuiTable() {
  return &placeholder_imgui_table;
}

std::vector<std::string> SetConfigPath(const std::string& path) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.config.Load(path);
  for (const std::string& problem : state.config.LoadProblems()) {
    state.log.Write(2, "Configuration " + path + ": " + problem);
  }
  return state.config.LoadProblems();
}

bool SetLogPath(const std::string& path) {
  return State().log.Open(path);
}

void SetStderrLogLevel(int level) {
  State().log.SetStderrLevel(level);
}

// Only the pointer is kept, so the table must live as long as it is plugged in.
void SetImGuiFunctionTable(const void* table) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.imgui_table = table;
}

void SetAcceptAddons(bool accept) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.accept_addons = accept;
}

void SetImGuiTableAvailable(bool available) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.imgui_table_available = available;
}

void ResetHost() {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.addons.clear();
  state.events.clear();
  // Nothing is firing events while the host is reset: the old lists can go.
  state.PublishAll();
  // Safe only after PublishAll has run on the emptied registrations and set each slot to null; in
  // the reverse order the slots would point at freed lists.
  state.published_lists.clear();
  state.overlays.clear();
  state.trace.clear();
  state.trace_dropped = 0;
  state.accept_addons = true;
  // Restores the switch only; a table plugged in with SetImGuiFunctionTable stays plugged in.
  state.imgui_table_available = true;
  state.log.Clear();
}

std::vector<HostCall> CallTrace() {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  return state.trace;
}

void ClearCallTrace() {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.trace.clear();
  state.trace_dropped = 0;
}

std::vector<AddonRegistration> RegisteredAddons() {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  return state.addons;
}

std::vector<EventRegistration> EventRegistrations() {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  return state.events;
}

// Reads the registrations, not the published list, so it also answers for event numbers of 128 and
// above.
std::vector<void*> EventCallbacks(reshade::api::addon_event event) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  std::vector<void*> callbacks;
  for (const EventRegistration& registration : state.events) {
    if (registration.event == event) {
      callbacks.push_back(registration.callback);
    }
  }
  return callbacks;
}

std::span<void* const> PublishedCallbacks(reshade::api::addon_event event) {
  const auto number = static_cast<size_t>(event);
  if (number >= kEventNumbers) {
    return {};
  }
  // The acquire load pairs with the release store in Publish.
  const CallbackList* list = State().published[number].load(std::memory_order_acquire);
  return list == nullptr ? std::span<void* const>() : std::span<void* const>(*list);
}

std::vector<OverlayRegistration> Overlays() {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  return state.overlays;
}

bool DrawOverlays(reshade::api::effect_runtime* runtime) {
  std::vector<OverlayRegistration> overlays;
  {
    HostState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.imgui_table == nullptr) {
      state.log.Write(1, "No ImGui function table plugged in: overlays not drawn");
      return false;
    }
    // The copy lets the mutex go before the calls: an overlay calls exported functions that lock
    // it, and a std::mutex locked twice by one thread is undefined. It also keeps the loop valid
    // when an overlay changes the registrations.
    overlays = state.overlays;
  }
  for (const OverlayRegistration& overlay : overlays) {
    overlay.callback(runtime);
  }
  return true;
}

std::optional<std::string> ConfigValue(const std::string& section, const std::string& key) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  return state.config.Get(section, key);
}

bool SaveConfig() {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  if (!state.config.Save()) {
    state.log.Write(1, "Could not write the configuration file " + state.config.path());
    return false;
  }
  return true;
}

std::vector<LogLine> LogLines() {
  return State().log.Lines();
}

void HostLogMessage(int level, const std::string& text) {
  State().log.Write(level, text);
}

}  // namespace luxara::sim
