// The host side of the test program: it exports the host's functions by name, as the real host
// module does, and records every call so the checks can inspect what the add-on did.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/exports.h"

namespace luxara::windows_test {

struct EventCall {
  uint32_t event;
  void* callback;
};

struct HostRecord {
  std::vector<std::pair<void*, uint32_t>> registered_addons;  // (module, api version)
  std::vector<void*> unregistered_addons;
  std::vector<uint32_t> imgui_versions_asked;
  std::vector<EventCall> registered_events;
  std::vector<EventCall> unregistered_events;
  std::vector<std::string> overlays_registered;
  std::vector<std::string> overlays_unregistered;
  std::vector<reshade::exports::overlay_callback> overlay_callbacks;  // as registered
  std::vector<std::string> log_lines;                                 // "<level> <text>"
};

HostRecord& Record();

// Whether ReShadeRegisterAddon accepts the add-on; a refused registration fails its attach.
bool& AcceptAddons();

}  // namespace luxara::windows_test
