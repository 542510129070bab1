// The host functions, exported under the host's names: what a loaded add-on finds and calls.
#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

#include "sim/host/host_state.h"

using reshade::api::addon_event;
using reshade::api::effect_runtime;
using reshade::exports::module_handle;
using reshade::exports::overlay_callback;

namespace {

using luxara::sim::HostCall;
using luxara::sim::HostCallKind;
using luxara::sim::HostState;
using luxara::sim::State;

// Add-ons may pass null for a title, section or message. Building a std::string from null is
// undefined, so null becomes an empty string here.
std::string Text(const char* text) {
  return text == nullptr ? std::string() : std::string(text);
}

// Sixteen digits, padded with zeros, so handles line up in the log: 0x1f00 gives
// 0x0000000000001f00. That is 18 characters and a terminator, which fits the 24 bytes.
std::string Hex(const void* pointer) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%016llx",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

}  // namespace

// C linkage keeps the plain function name, by which a loaded add-on looks the function up. Default
// visibility keeps the symbol exported even when the library is built with hidden symbols.
#define LUXARA_SIM_EXPORT extern "C" __attribute__((visibility("default")))

// Returns whether the add-on may go on. Older API versions are accepted, from 1 up to the host's
// own; a null handle, version 0 or a newer version is refused.
LUXARA_SIM_EXPORT bool ReShadeRegisterAddon(module_handle addon, uint32_t api_version) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  // Recorded before the checks, so the trace also shows refused calls. The other exports keep the
  // same order.
  state.Record({HostCallKind::register_addon, addon, api_version, nullptr, {}});
  // An add-on built against a newer API than this host's cannot be served.
  if (!state.accept_addons || addon == nullptr || api_version == 0 ||
      api_version > reshade::exports::kApiVersion) {
    state.log.Write(
        1, "Refused add-on " + Hex(addon) + " (API version " + std::to_string(api_version) + ")");
    return false;
  }
  // A module that registers again keeps its first entry, with the API version given then, and
  // still gets true.
  const bool known =
      std::any_of(state.addons.begin(), state.addons.end(),
                  [&](const auto& registration) { return registration.module == addon; });
  if (!known) {
    state.addons.push_back({addon, api_version});
  }
  // Notes the handle for the load in progress. If several registrations arrive during one load,
  // the last accepted one stays.
  if (state.loading) {
    state.registered_while_loading = addon;
  }
  state.log.Write(
      3, "Registered add-on " + Hex(addon) + " (API version " + std::to_string(api_version) + ")");
  return true;
}

// Removes the add-on's entry alone. Its event callbacks and overlays are in separate lists that
// carry no module handle, so they stay registered here.
LUXARA_SIM_EXPORT void ReShadeUnregisterAddon(module_handle addon) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.Record({HostCallKind::unregister_addon, addon, 0, nullptr, {}});
  const auto removed = std::erase_if(
      state.addons, [&](const auto& registration) { return registration.module == addon; });
  if (removed != 0) {
    state.log.Write(3, "Unregistered add-on " + Hex(addon));
  }
}

// The version must match exactly, unlike the API version in ReShadeRegisterAddon, because the
// caller reads the table by the layout of that one version.
LUXARA_SIM_EXPORT const void* ReShadeGetImGuiFunctionTable(uint32_t version) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.Record({HostCallKind::get_imgui_function_table, nullptr, version, nullptr, {}});
  if (!state.imgui_table_available || version != reshade::exports::kImGuiVersion) {
    state.log.Write(2, "No ImGui function table for version " + std::to_string(version));
    return nullptr;
  }
  return state.imgui_table != nullptr ? state.imgui_table : luxara::sim::PlaceholderImGuiTable();
}

// The same callback may be registered more than once and is then called once per registration. An
// event number of 128 or more is kept in the list of registrations, but Publish gives it no list
// to fire from.
LUXARA_SIM_EXPORT void ReShadeRegisterEvent(addon_event event, void* callback) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.Record({HostCallKind::register_event, nullptr, static_cast<uint32_t>(event), callback, {}});
  // FireEvent calls each list entry without a test, so null must not get in.
  if (callback == nullptr) {
    state.log.Write(
        2, "Ignored a null callback for event " + std::to_string(static_cast<uint32_t>(event)));
    return;
  }
  state.events.push_back({event, callback});
  // Publish rebuilds the list from the registrations, so it has to come after the change.
  state.Publish(event);
}

LUXARA_SIM_EXPORT void ReShadeUnregisterEvent(addon_event event, void* callback) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.Record(
      {HostCallKind::unregister_event, nullptr, static_cast<uint32_t>(event), callback, {}});
  // One registration per call, so that a callback registered twice needs two unregistrations.
  const auto found = std::find_if(state.events.begin(), state.events.end(), [&](const auto& r) {
    return r.event == event && r.callback == callback;
  });
  if (found != state.events.end()) {
    // Erasing in place keeps the order of the remaining callbacks, which is the order they are
    // called in. A dispatch already walking the old list may still call the removed one.
    state.events.erase(found);
    state.Publish(event);
  }
}

LUXARA_SIM_EXPORT void ReShadeRegisterOverlay(const char* title, overlay_callback callback) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.Record({HostCallKind::register_overlay, nullptr, 0, reinterpret_cast<const void*>(callback),
                Text(title)});
  if (title == nullptr || callback == nullptr) {
    state.log.Write(2, "Ignored an overlay without a title or callback");
    return;
  }
  // The title is copied into a string, so the add-on may reuse its buffer after the call.
  state.overlays.push_back({title, callback});
}

LUXARA_SIM_EXPORT void ReShadeUnregisterOverlay(const char* title, overlay_callback callback) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.Record({HostCallKind::unregister_overlay, nullptr, 0,
                reinterpret_cast<const void*>(callback), Text(title)});
  // Titles are compared by content, so the caller need not pass the same pointer it registered
  // with. One matching registration goes per call, the oldest first.
  const auto found = std::find_if(state.overlays.begin(), state.overlays.end(), [&](const auto& o) {
    return o.title == Text(title) && o.callback == callback;
  });
  if (found != state.overlays.end()) {
    state.overlays.erase(found);
  }
}

// The trace holds the level as unsigned, so -1 appears there as 4294967295, while the log gets the
// signed number. A null message is logged as an empty line.
LUXARA_SIM_EXPORT void ReShadeLogMessage(module_handle addon, int level, const char* message) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.Record(
      {HostCallKind::log_message, addon, static_cast<uint32_t>(level), nullptr, Text(message)});
  state.log.Write(level, Text(message));
}

// Only the host's global configuration exists here; a runtime's own configuration is not
// simulated, so `runtime` is not consulted.
LUXARA_SIM_EXPORT bool ReShadeGetConfigValue(module_handle addon, effect_runtime* /*runtime*/,
                                             const char* section, const char* key, char* value,
                                             size_t* size) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.Record(
      {HostCallKind::get_config_value, addon, 0, nullptr, Text(section) + "/" + Text(key)});
  // A null section is allowed and means the empty section name. When the result is false, neither
  // the buffer nor the size has been touched.
  if (key == nullptr || size == nullptr) {
    return false;
  }
  const std::optional<std::string> text = state.config.Get(Text(section), key);
  if (!text) {
    return false;
  }
  // A null buffer asks for the size alone. The test for a size above 0 matters because 0 - 1 would
  // wrap to a huge length.
  if (value != nullptr && *size > 0) {
    // Cuts the text to fit and still returns true. For "1.25" and a size of 3, "1." and a
    // terminator are written and the size becomes 5; a result larger than the buffer tells the
    // caller that text is missing.
    const size_t copied = std::min(text->size(), *size - 1);
    std::memcpy(value, text->data(), copied);
    value[copied] = '\0';
  }
  *size = text->size() + 1;
  return true;
}

LUXARA_SIM_EXPORT void ReShadeSetConfigValue(module_handle addon, effect_runtime* /*runtime*/,
                                             const char* section, const char* key,
                                             const char* value) {
  HostState& state = State();
  std::lock_guard lock(state.mutex);
  state.Record(
      {HostCallKind::set_config_value, addon, 0, nullptr, Text(section) + "/" + Text(key)});
  // A null value does not delete the key: the stored value stays as it is.
  if (key == nullptr || value == nullptr) {
    state.log.Write(2, "Ignored a configuration write without key or value");
    return;
  }
  // The function returns nothing, so the log line is the only sign of a failed write.
  if (!state.config.Set(Text(section), key, value)) {
    state.log.Write(1, "Could not store [" + Text(section) + "] " + key + " in " +
                           state.config.path() +
                           " (the value would not read back unchanged, or "
                           "the file could not be written)");
  }
}

// The exports must keep the exact types the add-on casts them to.
static_assert(std::is_same_v<decltype(&ReShadeRegisterAddon), reshade::exports::register_addon>);
// A C symbol carries no parameter types: after a signature change the lookup by name would still
// succeed and the call itself would go wrong. These checks turn that into a build error.
static_assert(
    std::is_same_v<decltype(&ReShadeUnregisterAddon), reshade::exports::unregister_addon>);
static_assert(std::is_same_v<decltype(&ReShadeGetImGuiFunctionTable),
                             reshade::exports::get_imgui_function_table>);
static_assert(std::is_same_v<decltype(&ReShadeRegisterEvent), reshade::exports::register_event>);
static_assert(
    std::is_same_v<decltype(&ReShadeUnregisterEvent), reshade::exports::unregister_event>);
static_assert(
    std::is_same_v<decltype(&ReShadeRegisterOverlay), reshade::exports::register_overlay>);
static_assert(
    std::is_same_v<decltype(&ReShadeUnregisterOverlay), reshade::exports::unregister_overlay>);
static_assert(std::is_same_v<decltype(&ReShadeLogMessage), reshade::exports::log_message>);
static_assert(std::is_same_v<decltype(&ReShadeGetConfigValue), reshade::exports::get_config_value>);
static_assert(std::is_same_v<decltype(&ReShadeSetConfigValue), reshade::exports::set_config_value>);
