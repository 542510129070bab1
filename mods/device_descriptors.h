// The extra descriptor tables of a device, built from the resources that custom shaders declare:
// on Vulkan one descriptor set per set number, each range one binding; on the other APIs one
// table whose ranges cover the declared registers of each descriptor type and space, pushed
// through a single push-descriptors parameter.
#pragma once

#include "host/api.h"
#include "mods/device_data.h"

namespace luxara::mods::shader {

// Fills data.descriptor_tables and data.descriptor_params. False (logged, both left empty) when
// two Vulkan declarations give one binding different descriptor types.
// Both read what the custom shaders declare on the device: data.declared_resources.
bool BuildVulkanDescriptorSets(ShaderDeviceData& data);

void BuildDescriptorRanges(ShaderDeviceData& data);

}  // namespace luxara::mods::shader
