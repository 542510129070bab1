// The add-on's settings as 21 floats at b13, space 50: root constants on Direct3D 12, a
// push-constant block on Vulkan. The game's own programs (LUXARA_VANILLA) have no such block and
// behave as if it held zeros, which switches every add-on path off.
#ifndef LUXARA_INJECTED_BLOCK_HLSLI
#define LUXARA_INJECTED_BLOCK_HLSLI

struct ShaderInjectData {
#define LUXARA_INJECT_FIELD(name) float name;
#include "inject_fields.h"
#undef LUXARA_INJECT_FIELD
};

#ifdef LUXARA_VANILLA
static const ShaderInjectData injectedData = (ShaderInjectData)0;
#elif defined(LUXARA_SPIRV)
// On Vulkan a register would give the push-constant block a descriptor set, which is invalid.
[[vk::push_constant]] cbuffer injected_buffer {
  ShaderInjectData injectedData;
}
#else
cbuffer injected_buffer : register(b13, space50) {
  ShaderInjectData injectedData;
}
#endif

// The tone-mapper selector values.
static const float TONE_MAP_VANILLA = 0.0f;
static const float TONE_MAP_LUXARA_DRT = 3.0f;

bool GameHdrOn() {
  return injectedData.gameHdrOn != 0.0f;
}

#endif
