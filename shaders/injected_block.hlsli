// The add-on's settings as 21 floats: root constants on Direct3D 12 at the register and space of
// generated/injection_register.h (b13 in space 50 with DXC, in a space of 31 or below where Mesa
// compiles the DXIL), a push-constant block on Vulkan. The game's own programs (LUXARA_VANILLA)
// have no such block and behave as if it held zeros, which switches every add-on path off.
#ifndef LUXARA_INJECTED_BLOCK_HLSLI
#define LUXARA_INJECTED_BLOCK_HLSLI

#include "generated/injection_register.h"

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
// register(bN, spaceM) from the two numbers; the extra level expands them before they are pasted.
#define LUXARA_PASTE(prefix, number) prefix##number
#define LUXARA_REGISTER_OF(prefix, number) LUXARA_PASTE(prefix, number)
cbuffer injected_buffer : register(LUXARA_REGISTER_OF(b, LUXARA_INJECTION_REGISTER),
                                   LUXARA_REGISTER_OF(space, LUXARA_INJECTION_SPACE)) {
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
