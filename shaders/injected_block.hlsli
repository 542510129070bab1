// The add-on's settings as 21 floats: root constants on Direct3D 12 at the register and space of
// generated/injection_register.h (b13 in space 50 with DXC, in a space of 31 or below where Mesa
// compiles the DXIL), a push-constant block on Vulkan. The game's own programs (LUXARA_VANILLA)
// have no such block and behave as if it held zeros, which switches every add-on path off.
#ifndef LUXARA_INJECTED_BLOCK_HLSLI
#define LUXARA_INJECTED_BLOCK_HLSLI

#include "generated/injection_register.h"
#include "selector_codes.h"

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
cbuffer injected_buffer : LUXARA_INJECTION_HLSL_REGISTER {
  ShaderInjectData injectedData;
}
#endif

bool GameHdrOn() {
  return injectedData.gameHdrOn != 0.0f;
}

#endif
