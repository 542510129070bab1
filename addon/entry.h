// The add-on's entry point: what the system's load and unload notifications do. The shared
// library's own entry glue (addon/dll/) forwards every notification here.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace luxara::entry {

// Notification reasons, with the system's numbers.
inline constexpr uint32_t kProcessDetach = 0;
inline constexpr uint32_t kProcessAttach = 1;
inline constexpr uint32_t kThreadAttach = 2;
inline constexpr uint32_t kThreadDetach = 3;

// Process attach binds the add-on to its host and attaches the modules; process detach undoes
// it; the thread notifications change nothing. Returns false only when process attach cannot
// bind to the host (no host module, the add-on not accepted, no ImGui function table); the
// loader then runs process detach and unloads the add-on, which is harmless after such a stop.
bool DllMain(platform::ModuleHandle instance, uint32_t reason, void* reserved);

}  // namespace luxara::entry
