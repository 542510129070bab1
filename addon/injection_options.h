// How the mod configures the constant-injection module: which of the game's pipeline layouts
// get the constant block, and where the block sits in them.
#pragma once

#include <cstdint>
#include <span>

#include "generated/injection_register.h"
#include "host/api.h"
#include "mods/shader_options.h"

namespace luxara::starbolt {

// Register space and constant-buffer register of the block, as the replacement programs declare
// `injected_buffer`: b13, in space 50 where DXC built the DXIL, in space 31 where Mesa did (it can
// name no space above 31). One generated header gives both sides the numbers.
inline constexpr uint32_t kInjectionSpace = LUXARA_INJECTION_SPACE;
inline constexpr uint32_t kInjectionRegister = LUXARA_INJECTION_REGISTER;

// The root signature of the game's passes whose programs are replaced: exactly four descriptor
// tables of one range each, at register 0 of space 0: 128 texture SRVs, 14 constant buffers, 16
// texture UAVs and 16 samplers, in that order. No other layout of the game is touched.
bool IsReplacedPassLayout(reshade::api::device* device,
                          std::span<const reshade::api::pipeline_layout_param> params);

// The injection module's options for this game, which the entry point hands to the module's
// Use.
mods::shader::Options InjectionOptions();

}  // namespace luxara::starbolt
