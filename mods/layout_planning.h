// The create_pipeline_layout handler of the constant-injection module: before the host creates a
// layout the mod's filter admits, it appends one push-constant parameter sized to the constant
// block (D3D12 root constants), and the descriptor parameters for resources that custom shaders
// declare, within the 64-dword root budget. The new parameter array is handed back to the host
// and kept alive on the calling thread (below), until the init handler takes it over.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/api.h"
#include "mods/device_data.h"

namespace luxara::mods::shader {

// Parameter arrays handed to the host in place of the game's must outlive the host's use of
// them: the thread that planned an array keeps it until the init_pipeline_layout handler, which
// the host calls next on the same thread, takes it over for the layout's lifetime. A layout
// destroyed on another thread leaves its arrays here until this thread ends.
struct PlannedLayout {
  std::vector<reshade::api::pipeline_layout_param> params;
  // One range list per parameter; a merged descriptor set points into its own.
  std::vector<std::vector<reshade::api::descriptor_range>> ranges;
};

// Moves `layout` into this thread's lists and returns its parameters, which stay where they are.
reshade::api::pipeline_layout_param* KeepAlive(PlannedLayout layout);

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

// True when `param_count` and `params` were replaced and the host must create the layout from
// them; false leaves the layout as the game asked for it. Every refusal is logged but a layout
// the filter rejects.
bool OnCreatePipelineLayout(reshade::api::device* device, uint32_t& param_count,
                            reshade::api::pipeline_layout_param*& params);

// The extended copy of a layout that clone mode creates beside the game's own, and where its
// additions landed.
struct ClonedLayout {
  PlannedLayout layout;
  bool inject_constants = false;
  uint32_t constants_index = 0;
  uint32_t cbuffer_register = 0;
  // Vulkan: the first 32-bit value of the block inside its push-constant range.
  uint32_t injection_offset = 0;
  bool has_extra_descriptors = false;
  uint32_t descriptor_index = 0;
};

// Plans the copy with the same rules as the in-place extension, except that the register is
// never refused and the whole block must fit. Nothing (logged) when no copy can be made.
std::optional<ClonedLayout> PlanClonedLayout(
    reshade::api::device_api api, const ShaderDeviceData& data,
    std::span<const reshade::api::pipeline_layout_param> game);

// A parameter as the host default-constructs one: push descriptors of an empty range visible to
// every stage.
reshade::api::pipeline_layout_param DefaultLayoutParam();

}  // namespace luxara::mods::shader
