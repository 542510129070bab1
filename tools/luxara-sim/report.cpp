/*
 * Turns what the host recorded into the lines printed after an attach and after an unload. The
 * attach report walks the host's call trace once, printing the registration and the ImGui table as
 * it meets them and holding the event numbers back, so that they end up on a single line. Overlays
 * are read from the host's own list, not from the trace. Neither printer keeps state between
 * calls.
 */
#include "tools/luxara-sim/report.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace luxara::sim_tool {

namespace {

// The number stays beside the name, so events the API has no name for can still be told apart: a
// null name gives "event (N)".
std::string EventName(uint32_t number) {
  const char* name = reshade::api::addon_event_name(static_cast<reshade::api::addon_event>(number));
  return (name == nullptr ? std::string("event") : std::string(name)) + " (" +
         std::to_string(number) + ")";
}

// Each event once, in the order first registered, with how many callbacks it got when more
// than one (several of the add-on's trackers may watch the same event).
std::string EventList(const std::vector<uint32_t>& registered) {
  // A vector searched linearly keeps the order of first registration, which a map would lose.
  // Numbers 5, 9, 5 become {5, 2}, {9, 1} and print as the name of 5 with " x2", then the name of
  // 9 with no count.
  std::vector<std::pair<uint32_t, int>> counted;
  for (const uint32_t number : registered) {
    auto seen = std::find_if(counted.begin(), counted.end(),
                             [number](const auto& entry) { return entry.first == number; });
    if (seen == counted.end()) {
      counted.emplace_back(number, 1);
    } else {
      ++seen->second;
    }
  }
  std::string events;
  for (const auto& [number, count] : counted) {
    events += (events.empty() ? "" : ", ") + EventName(number) +
              (count > 1 ? " x" + std::to_string(count) : "");
  }
  return events.empty() ? "none" : events;
}

}  // namespace

void PrintAttachReport(const sim::LoadedAddon& addon, std::FILE* out) {
  std::fprintf(out, "loaded \"%s\" (%s) from %s\n", addon.name.c_str(), addon.description.c_str(),
               addon.path.c_str());
  std::vector<uint32_t> events;
  for (const sim::HostCall& call : sim::CallTrace()) {
    switch (call.kind) {
      case sim::HostCallKind::register_addon:
        std::fprintf(out, "  registered with the host for API version %u\n", call.number);
        break;
      case sim::HostCallKind::get_imgui_function_table:
        std::fprintf(out, "  took the ImGui function table of version %u\n", call.number);
        break;
      case sim::HostCallKind::register_event:
        events.push_back(call.number);
        break;
      default:
        break;
    }
  }
  std::fprintf(out, "  events: %s\n", EventList(events).c_str());
  const std::vector<sim::OverlayRegistration> overlays = sim::Overlays();
  std::string titles;
  for (const sim::OverlayRegistration& overlay : overlays) {
    titles += (titles.empty() ? "\"" : ", \"") + overlay.title + "\"";
  }
  std::fprintf(out, "  overlays: %s\n", titles.empty() ? "none" : titles.c_str());
}

void PrintUnloadReport(const sim::UnloadOutcome& unload, std::FILE* out) {
  // Tested first: for an add-on that stayed mapped the stale counts are not printed at all.
  if (!unload.unloaded) {
    std::fprintf(out, "unloaded, but the add-on stayed mapped\n");
  } else if (unload.stale_event_callbacks + unload.stale_overlays != 0) {
    std::fprintf(out, "unloaded, leaving %zu event callbacks and %zu overlays registered\n",
                 unload.stale_event_callbacks, unload.stale_overlays);
  } else {
    std::fprintf(out, "unloaded; the detach left nothing registered\n");
  }
}

}  // namespace luxara::sim_tool
