// How log lines describe the extra descriptors of a device: by the first range of its first
// extra table, and the number of descriptors in that table.
#pragma once

#include <cstdint>

#include "host/api.h"
#include "mods/device_data.h"

namespace luxara::mods::shader {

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
