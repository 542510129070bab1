// The record of one replaced program as a mod hands it to the constant-injection module: which
// game program it replaces (by the CRC-32 of its bytecode), what runs instead, the hooks that
// steer each command, and the resources the replacement binds beyond the game's own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "host/api.h"

namespace luxara::mods::shader {

// A resource a replacement program declares: where it sits and where its descriptor comes from.
struct ShaderResourceBinding {
  reshade::api::descriptor_type type = reshade::api::descriptor_type::constant_buffer;
  uint32_t slot = 0;   // D3D register, or Vulkan binding
  uint32_t space = 0;  // D3D register space, or Vulkan set
  // The descriptor of every type but constant buffers: a resource view or sampler handle.
  std::function<uint64_t(reshade::api::command_list*)> view_source;
  // The current contents of a constant buffer, as 32-bit values; may be empty.
  std::function<std::span<const uint32_t>()> data_source;
  // The constant buffer to bind; a null resource means none.
  std::function<reshade::api::buffer_range(reshade::api::command_list*)> buffer_source;
};

// Bytecode of a replacement program; empty means "no replacement, hooks only".
using ShaderCode = std::span<const uint8_t>;

struct CustomShader {
  uint32_t hash = 0;
  ShaderCode code;
  // -1: every use of the program; anything else restricts its uses and keeps it from being
  // replaced when a pipeline is created.
  int32_t index = -1;
  // Every hook may be empty; an empty hook counts as returning true.
  std::function<bool(reshade::api::command_list*)> on_replace;  // false: leave the command alone
  std::function<bool(reshade::api::command_list*)> on_inject;   // false: push no constants
  std::function<bool(reshade::api::command_list*)> on_draw;     // false: skip the command
  std::function<void(reshade::api::command_list*)> on_drawn;    // after the command
  std::map<reshade::api::device_api, ShaderCode> code_by_api;
  std::vector<ShaderResourceBinding> resources;
  // A pipeline to bind instead of the replacement; a null handle means none.
  std::function<reshade::api::pipeline(reshade::api::command_list*)> pipeline_override;
};

}  // namespace luxara::mods::shader
