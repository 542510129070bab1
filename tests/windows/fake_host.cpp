/*
 * Stands in for the host module by exporting its C functions and appending each registration,
 * unregistration, ImGui request and log line to one shared HostRecord. Unregistering adds to a
 * list of its own and erases nothing, so the record is a history of calls, not the current state.
 * Configuration calls leave no trace in it.
 */
#include "tests/windows/fake_host.h"

#include "host/events.h"
#include "host/exports.h"
#include "tests/windows/msvc/bridge.h"

namespace luxara::windows_test {

// Built on the first call and shared by all the exports, so entries pile up across loads until a
// caller clears them.
HostRecord& Record() {
  static HostRecord record;
  return record;
}

// Returned by reference so that a caller can switch the answer; it stays switched until set back.
bool& AcceptAddons() {
  static bool accept = true;
  return accept;
}

}  // namespace luxara::windows_test

using luxara::windows_test::Record;
namespace api = reshade::api;

// The host's exports, with the names and arguments the add-on looks up.
extern "C" {

__declspec(dllexport) bool ReShadeRegisterAddon(void* addon, uint32_t api_version) {
  // Recorded before the answer, so a refused add-on is listed too.
  Record().registered_addons.emplace_back(addon, api_version);
  return luxara::windows_test::AcceptAddons();
}

__declspec(dllexport) void ReShadeUnregisterAddon(void* addon) {
  Record().unregistered_addons.push_back(addon);
}

__declspec(dllexport) const void* ReShadeGetImGuiFunctionTable(uint32_t version) {
  Record().imgui_versions_asked.push_back(version);
  // Any version but kImGuiVersion gets null, though the request is still recorded.
  return version == reshade::exports::kImGuiVersion ? luxara_msvc_imgui_table() : nullptr;
}

__declspec(dllexport) void ReShadeRegisterEvent(api::addon_event event, void* callback) {
  Record().registered_events.push_back({static_cast<uint32_t>(event), callback});
}

__declspec(dllexport) void ReShadeUnregisterEvent(api::addon_event event, void* callback) {
  Record().unregistered_events.push_back({static_cast<uint32_t>(event), callback});
}

__declspec(dllexport) void ReShadeRegisterOverlay(const char* title,
                                                  reshade::exports::overlay_callback callback) {
  Record().overlays_registered.emplace_back(title == nullptr ? "" : title);
  // Pushed together with the title, so the same index in both lists means the same overlay.
  Record().overlay_callbacks.push_back(callback);
}

__declspec(dllexport) void ReShadeUnregisterOverlay(const char* title,
                                                    reshade::exports::overlay_callback) {
  Record().overlays_unregistered.emplace_back(title == nullptr ? "" : title);
}

__declspec(dllexport) void ReShadeLogMessage(void*, int level, const char* message) {
  // Level 3 with text "ready" is kept as "3 ready"; a null message leaves "3 ".
  Record().log_lines.push_back(std::to_string(level) + " " + (message == nullptr ? "" : message));
}

// An empty configuration: every key is missing, so the add-on loads its defaults.
__declspec(dllexport) bool ReShadeGetConfigValue(void*, api::effect_runtime*, const char*,
                                                 const char*, char* value, size_t* size) {
  // The terminator needs one byte of room; *size is left as it came.
  if (value != nullptr && size != nullptr && *size > 0) {
    value[0] = '\0';
  }
  return false;
}

// Drops the value, so a later read still finds the key missing.
__declspec(dllexport) void ReShadeSetConfigValue(void*, api::effect_runtime*, const char*,
                                                 const char*, const char*) {}

}  // extern "C"
