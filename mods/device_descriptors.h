// The extra descriptor tables of a device, built from the resources that custom shaders declare:
// on Vulkan one descriptor set per set number, each range one binding; on the other APIs one
// table whose ranges cover the declared registers of each descriptor type and space, pushed
// through a single push-descriptors parameter. And how log lines describe them.
#pragma once

#include <cstdint>

#include "host/api.h"
#include "mods/device_data.h"

namespace luxara::mods::shader {

// Fills data.descriptor_tables and data.descriptor_params. False (logged, both left empty) when
// two Vulkan declarations give one binding different descriptor types.
// Both read what the custom shaders declare on the device: data.declared_resources.
bool BuildVulkanDescriptorSets(ShaderDeviceData& data);

void BuildDescriptorRanges(ShaderDeviceData& data);

// How log lines describe the extra descriptors of a device: by the first range of its first
// extra table, and the number of descriptors in that table.

// The space written when the device has no extra range.
inline constexpr uint32_t kSummarySpaceWithoutRanges = 50;

struct DescriptorSummary {
  reshade::api::descriptor_type type = reshade::api::descriptor_type::sampler;
  uint32_t dx_register_index = 0;
  uint32_t dx_register_space = kSummarySpaceWithoutRanges;
  uint32_t count = 0;
};

DescriptorSummary SummarizeExtraDescriptors(const ShaderDeviceData& data);

}  // namespace luxara::mods::shader
