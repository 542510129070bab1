// The init_pipeline_layout and destroy_pipeline_layout handlers of the constant-injection module:
// once the host has created a layout, where the block is pushed for it (the layout to push
// through, the parameter index, the register, the Vulkan offset) and where descriptors of
// custom-shader resources go, written into the layout's record of PipelineLayoutUtil.
#pragma once

#include <cstdint>

#include "host/api.h"

namespace luxara::mods::shader {

// D3D12 and Vulkan find the parameter the create handler appended (or, in clone mode, create an
// extended copy of the layout); the other APIs get a separate one-parameter layout.
void OnInitPipelineLayout(reshade::api::device* device, uint32_t param_count,
                          const reshade::api::pipeline_layout_param* params,
                          reshade::api::pipeline_layout layout);

// Frees the parameter arrays this thread planned for `layout`.
void OnDestroyPipelineLayout(reshade::api::device* device, reshade::api::pipeline_layout layout);

}  // namespace luxara::mods::shader
