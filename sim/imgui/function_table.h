// The host's ImGui function table of version 19250, backed by the Dear ImGui 1.86 context that is
// current when the add-on calls it. Each entry translates 19250's numbers and fills in what 1.86
// lacks; each item the add-on submits is logged with its rectangle for scripted input.
#pragma once

#include "host/imgui.h"
#include "sim/imgui/frame_log.h"

namespace luxara::sim::imgui {

// The table the host hands to add-ons asking for version 19250.
const luxara::imgui::FunctionTable& HostFunctionTable();

// Brackets one overlay callback. Begin clears the frame log's stacks for the callback; End pops
// whatever the callback left pushed (so the host window stays sound) and logs each leftover as
// an error. Items and errors go to `log`, which must outlive the bracket.
void BeginCallback(FrameLog& log);
void EndCallback();

}  // namespace luxara::sim::imgui
