// Parameter arrays handed to the host in place of the game's must outlive the host's use of
// them: the thread that planned an array keeps it here until the init_pipeline_layout handler,
// which the host calls next on the same thread, takes it over for the layout's lifetime. A layout
// destroyed on another thread leaves its arrays here until this thread ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/api.h"

namespace luxara::mods::shader {

struct PlannedLayout {
  std::vector<reshade::api::pipeline_layout_param> params;
  // One range list per parameter; a merged descriptor set points into its own.
  std::vector<std::vector<reshade::api::descriptor_range>> ranges;
};

// Moves `layout` into this thread's lists and returns its parameters, which stay where they are.
reshade::api::pipeline_layout_param* KeepAlive(PlannedLayout layout);

// Whether this thread keeps any planned layout.
bool HasKeptLayouts();

// Hands over the planned layout of this thread whose parameters are `params`, or nothing: the
// array the host created a layout from. An array planned for a layout the host then failed to
// create stays behind and belongs to no later layout.
std::optional<PlannedLayout> TakeKeptLayout(const reshade::api::pipeline_layout_param* params);

// Hands over the newest planned layout of this thread, or nothing.
std::optional<PlannedLayout> TakeNewestKeptLayout();

// Keeps `planned` on this thread for the life of the host's `layout`, replacing what an earlier
// layout of the same handle left.
void AdoptLayout(uint64_t layout, PlannedLayout planned);

// Why the create handler left this thread's last layout as the game asked for it, for the init
// handler that the host calls next on the same thread to log with the layout's handle. Noting
// replaces the previous reason; taking empties it.
void NoteLayoutLeftAlone(std::string reason);
std::string TakeLayoutLeftAloneReason();

// Frees what this thread keeps for `layout`; false when it keeps nothing for it (the layout was
// created on another thread, or never extended).
bool ReleaseAdoptedLayout(uint64_t layout);

}  // namespace luxara::mods::shader
