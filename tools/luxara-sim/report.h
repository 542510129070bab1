// What luxara-sim prints about the add-on's attach and detach, as the host saw them.
#pragma once

#include <cstdio>

#include "sim/host/sim_host.h"

namespace luxara::sim_tool {

// The add-on's name, its registration, the ImGui table it took, its events and overlays.
void PrintAttachReport(const sim::LoadedAddon& addon, std::FILE* out);

// Whether the unload left anything behind.
void PrintUnloadReport(const sim::UnloadOutcome& unload, std::FILE* out);

}  // namespace luxara::sim_tool
