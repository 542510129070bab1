// The descriptors of the resources a custom shader declares, pushed before its command: each one
// looked up where the layout cloning placed it, fetched from its source, and pushed in runs of
// consecutive bindings (on Vulkan written into a descriptor table of the set and bound; on D3D12
// a graphics command's lone buffer UAV at binding 0 set as a root view on the native command
// list).
#pragma once

#include <span>

#include "host/api.h"
#include "mods/custom_shader.h"
#include "utils/shader_details.h"

namespace luxara::mods::shader {

struct DescriptorPushTarget {
  reshade::api::command_list* cmd_list;
  reshade::api::device_api api;
  const utils::shader::PipelineShaderDetails& details;
  reshade::api::pipeline pipeline;
  bool is_compute;
  // What the custom shader declares on the command list's device.
  std::span<const ShaderResourceBinding> declared;
};

// Problems are logged and leave the remaining resources of the command unpushed.
void PushDeclaredDescriptors(const DescriptorPushTarget& target, const CustomShader& entry);

}  // namespace luxara::mods::shader
