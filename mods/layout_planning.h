// The create_pipeline_layout handler of the constant-injection module: before the host creates a
// layout the mod's filter admits, it appends one push-constant parameter sized to the constant
// block (D3D12 root constants), and the descriptor parameters for resources that custom shaders
// declare, within the 64-dword root budget. The new parameter array is handed back to the host
// and kept alive on the calling thread (mods/layout_keep_alive.h).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "host/api.h"
#include "mods/device_data.h"
#include "mods/layout_keep_alive.h"

namespace luxara::mods::shader {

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
