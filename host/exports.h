// The functions the host exports by name, as the add-on calls them. The add-on finds the host
// module at run time and looks each one up; a host may lack any of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/api.h"
#include "host/events.h"

namespace reshade::exports {

// The host API version the add-on is built against, and the ImGui version of the function table
// it asks for.
inline constexpr uint32_t kApiVersion = 18;
inline constexpr uint32_t kImGuiVersion = 19250;

// Module handles are the system's (HMODULE on Windows, a dlopen handle's base on Linux).
using module_handle = void*;

// An overlay's draw callback: called by the host while its overlay window is open.
using overlay_callback = void (*)(api::effect_runtime* runtime);

// True when the host accepted the add-on.
using register_addon = bool (*)(module_handle addon, uint32_t api_version);
using unregister_addon = void (*)(module_handle addon);
// The host's ImGui function table for `version`, or null when it does not provide that version.
// Opaque here: the table's layout is declared with the ImGui types.
using get_imgui_function_table = const void* (*)(uint32_t version);
using register_event = void (*)(api::addon_event event, void* callback);
using unregister_event = void (*)(api::addon_event event, void* callback);
using register_overlay = void (*)(const char* title, overlay_callback callback);
using unregister_overlay = void (*)(const char* title, overlay_callback callback);
// Levels: 1 error, 2 warning, 3 information, 4 debug.
using log_message = void (*)(module_handle addon, int level, const char* message);
// Reads `key` of `section`. Returns true when the entry exists. On entry *size is the capacity of
// `value` (which may be null to ask for the size only); the host copies as much of the text as
// fits, always terminated, and sets *size to the bytes the whole text needs with its terminator.
using get_config_value = bool (*)(module_handle addon, api::effect_runtime* runtime,
                                  const char* section, const char* key, char* value, size_t* size);
using set_config_value = void (*)(module_handle addon, api::effect_runtime* runtime,
                                  const char* section, const char* key, const char* value);

inline constexpr char kRegisterAddon[] = "ReShadeRegisterAddon";
inline constexpr char kUnregisterAddon[] = "ReShadeUnregisterAddon";
inline constexpr char kGetImGuiFunctionTable[] = "ReShadeGetImGuiFunctionTable";
inline constexpr char kRegisterEvent[] = "ReShadeRegisterEvent";
inline constexpr char kUnregisterEvent[] = "ReShadeUnregisterEvent";
inline constexpr char kRegisterOverlay[] = "ReShadeRegisterOverlay";
inline constexpr char kUnregisterOverlay[] = "ReShadeUnregisterOverlay";
inline constexpr char kLogMessage[] = "ReShadeLogMessage";
inline constexpr char kGetConfigValue[] = "ReShadeGetConfigValue";
inline constexpr char kSetConfigValue[] = "ReShadeSetConfigValue";

}  // namespace reshade::exports
