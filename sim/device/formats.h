// Texel formats between the host's numbering (DXGI's) and the compute core's.
#pragma once

#include <optional>

#include "host/resource.h"
#include "sim/gpu/compute.h"

namespace luxara::sim {

// DXGI_FORMAT numbers of the formats the simulation keeps textures in.
inline constexpr uint32_t kDxgiR32G32B32A32Float = 2;
inline constexpr uint32_t kDxgiR16G16B16A16Float = 10;
inline constexpr uint32_t kDxgiR10G10B10A2Unorm = 24;
inline constexpr uint32_t kDxgiR8G8B8A8Unorm = 28;
inline constexpr uint32_t kDxgiR32Float = 41;

std::optional<gpu::Format> GpuFormatOf(reshade::api::format format);
reshade::api::format HostFormatOf(gpu::Format format);

// The compute core's sampler for a host sampler description (D3D12 numbering: filter 0 is
// point sampling, address mode 1 wraps; everything else samples linearly and clamps).
gpu::SamplerDesc GpuSamplerDescOf(const reshade::api::sampler_desc& desc);

}  // namespace luxara::sim
