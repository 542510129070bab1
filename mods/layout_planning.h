// The create_pipeline_layout handler of the constant-injection module: before the host creates a
// layout the mod's filter admits, it appends one push-constant parameter sized to the constant
// block (D3D12 root constants), and the descriptor parameters for resources that custom shaders
// declare, within the 64-dword root budget. The new parameter array is handed back to the host
// and kept alive on the calling thread (mods/layout_keep_alive.h).
#pragma once

#include <cstdint>

#include "host/api.h"

namespace luxara::mods::shader {

// True when `param_count` and `params` were replaced and the host must create the layout from
// them; false leaves the layout as the game asked for it. Every refusal is logged but a layout
// the filter rejects.
bool OnCreatePipelineLayout(reshade::api::device* device, uint32_t& param_count,
                            reshade::api::pipeline_layout_param*& params);

// A parameter as the host default-constructs one: push descriptors of an empty range visible to
// every stage.
reshade::api::pipeline_layout_param DefaultLayoutParam();

}  // namespace luxara::mods::shader
