// What the two halves of utils::shader share.
#pragma once

#include "utils/cross_addon.h"
#include "utils/shader.h"

namespace luxara::utils::shader {

inline constexpr reshade::api::guid kRegistryGuid{
    0x5034968B, 0x31F6, 0x401D, {0xA4, 0x3B, 0x68, 0x84, 0x1A, 0xA5, 0x5D, 0xEC}};

// Inline, so that the bind subscriber, which asks for the store on every bind, reads it without
// a call.
inline cross_addon::Utility<ShaderReplacementStore>& Registry() {
  static cross_addon::Utility<ShaderReplacementStore> registry(kRegistryGuid);
  return registry;
}

// Replacement programs of Vulkan devices are entered at "main"; other APIs name no entry point.
bool UsesMainEntryPoint(reshade::api::device* device);

}  // namespace luxara::utils::shader
