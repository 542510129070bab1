/*
 * Turns what the host recorded about an add-on into a few lines of text. The attach report walks
 * the host's call trace once, printing the registration and the ImGui table as it meets them and
 * collecting the event names for a single line after the walk. The unload report needs only the
 * outcome passed to it.
 */
#include "tools/luxara-sim/report.h"

#include <string>

namespace luxara::sim_tool {

namespace {

// Keeps the number beside the name, so an event without a name can still be told apart: a nameless
// 500 gives "event (500)".
std::string EventName(uint32_t number) {
  const char* name = reshade::api::addon_event_name(static_cast<reshade::api::addon_event>(number));
  return (name == nullptr ? std::string("event") : std::string(name)) + " (" +
         std::to_string(number) + ")";
}

}  // namespace

void PrintAttachReport(const sim::LoadedAddon& addon, std::FILE* out) {
  std::fprintf(out, "loaded \"%s\" (%s) from %s\n", addon.name.c_str(), addon.description.c_str(),
               addon.path.c_str());
  std::string events;
  for (const sim::HostCall& call : sim::CallTrace()) {
    // The meaning of call.number depends on the kind: an API version, a table version or an event
    // number.
    switch (call.kind) {
      case sim::HostCallKind::register_addon:
        std::fprintf(out, "  registered with the host for API version %u\n", call.number);
        break;
      case sim::HostCallKind::get_imgui_function_table:
        std::fprintf(out, "  took the ImGui function table of version %u\n", call.number);
        break;
      case sim::HostCallKind::register_event:
        events += (events.empty() ? "" : ", ") + EventName(call.number);
        break;
      default:
        break;
    }
  }
  std::fprintf(out, "  events: %s\n", events.empty() ? "none" : events.c_str());
  const std::vector<sim::OverlayRegistration> overlays = sim::Overlays();
  std::string titles;
  for (const sim::OverlayRegistration& overlay : overlays) {
    // The opening quote comes with the separator, so titles A and B give "A", "B" with no stray
    // comma.
    titles += (titles.empty() ? "\"" : ", \"") + overlay.title + "\"";
  }
  std::fprintf(out, "  overlays: %s\n", titles.empty() ? "none" : titles.c_str());
}

void PrintUnloadReport(const sim::UnloadOutcome& unload, std::FILE* out) {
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
