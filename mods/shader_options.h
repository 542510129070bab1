// The options of the constant-injection module. A mod hands them to the module's Use at attach;
// the module keeps its own copy, which its handlers only read.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "host/api.h"

namespace luxara::mods::shader {

// The register value that means "no register chosen".
inline constexpr uint32_t kNoRegister = 0xFFFFFFFF;

// Decides whether a pipeline layout the game is about to create may be extended.
using LayoutFilter = std::function<bool(reshade::api::device* device,
                                        std::span<const reshade::api::pipeline_layout_param>)>;
// Decides whether a layout the host has created is looked at for its injected parameter.
using InitLayoutFilter =
    std::function<bool(reshade::api::device* device, reshade::api::pipeline_layout layout,
                       std::span<const reshade::api::pipeline_layout_param>)>;

struct Options {
  // 32-bit values of the constant block; 0 turns constant injection off. Set when the module
  // attaches with a block.
  uint32_t injection_slot_count = 0;
  // The constant-buffer register the block must occupy, or kNoRegister for the first free one.
  uint32_t expected_cbuffer_index = kNoRegister;
  // The register space of the block (D3D12 and Vulkan).
  uint32_t injection_space = 0;
  // Extend layouts that already hold push constants of their own.
  bool allow_existing_push_constants = false;
  // On D3D12, deliver the block through a constant buffer instead of root constants.
  bool d3d12_use_constant_buffer = false;
  // When the root budget cannot hold the whole block, inject the part that fits.
  bool allow_partial_injection = true;
  // On Vulkan the injected push-constant offset is a multiple of this many 32-bit values.
  uint32_t vulkan_push_constant_alignment = 4;
  // Shader stages that must see the block on Vulkan (pixel and compute).
  reshade::api::shader_stage vulkan_push_constant_stages = static_cast<reshade::api::shader_stage>(
      static_cast<uint32_t>(reshade::api::shader_stage::pixel) |
      static_cast<uint32_t>(reshade::api::shader_stage::compute));
  // Create an extended copy of every D3D12 and Vulkan layout instead of extending it in place.
  bool clone_layouts = false;
  // Attach without filling the shader-replacement module's source tables.
  bool skip_source_tables = false;
  // Replace programs only through separate replacement pipelines (implied by clone_layouts).
  bool runtime_source_tables_only = false;
  // Push the block once more on the queue's immediate command list at every present.
  bool push_on_present = false;
  // On D3D10 and D3D11 with injection space 0: save the constant buffers the game bound at the
  // block's register before each push, and bind them again after the command.
  bool save_d3d11_constant_buffers = false;
  // When not 0, the first constant of every push instead of the layout's injection offset.
  uint32_t injection_first_constant = 0;
  // Null, or a value of the block: the push of every draw carries there the peak brightness of
  // the display behind the draw's first render target (-1 when unknown). Only the copy pushed
  // with the draw is written, never the block itself.
  const float* peak_nits_target = nullptr;
  // Empty: every layout is a candidate.
  LayoutFilter layout_filter;
  InitLayoutFilter init_layout_filter;
};

}  // namespace luxara::mods::shader
