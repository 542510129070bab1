// What the two halves of utils::shader share.
#pragma once

#include "utils/cross_addon.h"
#include "utils/shader.h"

namespace luxara::utils::shader {

cross_addon::Utility<ShaderReplacementStore>& Registry();

// Replacement programs of Vulkan devices are entered at "main"; other APIs name no entry point.
bool UsesMainEntryPoint(reshade::api::device* device);

}  // namespace luxara::utils::shader
