/*
 * Translates texel formats and sampler descriptions between the host's numbers and the compute
 * core's enums. The two format switches mirror each other over the same five formats, so a format
 * added to one belongs in the other too, or a round trip loses it.
 */
#include "sim/device/formats.h"

namespace luxara::sim {
namespace {

constexpr uint32_t kFilterMinMagMipPoint = 0;
constexpr uint32_t kAddressWrap = 1;

}  // namespace

std::optional<gpu::Format> GpuFormatOf(reshade::api::format format) {
  switch (static_cast<uint32_t>(format)) {
    case kDxgiR32G32B32A32Float:
      return gpu::Format::kR32G32B32A32Float;
    case kDxgiR16G16B16A16Float:
      return gpu::Format::kR16G16B16A16Float;
    case kDxgiR10G10B10A2Unorm:
      return gpu::Format::kR10G10B10A2Unorm;
    case kDxgiR8G8B8A8Unorm:
      return gpu::Format::kR8G8B8A8Unorm;
    case kDxgiR32Float:
      return gpu::Format::kR32Float;
    default:
      return std::nullopt;
  }
}

reshade::api::format HostFormatOf(gpu::Format format) {
  switch (format) {
    case gpu::Format::kR32G32B32A32Float:
      return reshade::api::format{kDxgiR32G32B32A32Float};
    case gpu::Format::kR16G16B16A16Float:
      return reshade::api::format{kDxgiR16G16B16A16Float};
    case gpu::Format::kR10G10B10A2Unorm:
      return reshade::api::format{kDxgiR10G10B10A2Unorm};
    case gpu::Format::kR8G8B8A8Unorm:
      return reshade::api::format{kDxgiR8G8B8A8Unorm};
    case gpu::Format::kR32Float:
      return reshade::api::format{kDxgiR32Float};
  }
  // Reached only by a value outside the enumerators above; the switch has no default, which lets a
  // compiler warn when a new one is not handled.
  return reshade::api::format::unknown;
}

gpu::SamplerDesc GpuSamplerDescOf(const reshade::api::sampler_desc& desc) {
  gpu::SamplerDesc result;
  // Only filter 0 gives point sampling, so a mixed filter such as 1 (point with linear mips)
  // becomes linear.
  result.filter = desc.filter == kFilterMinMagMipPoint ? gpu::Filter::kPoint : gpu::Filter::kLinear;
  // The U address mode alone decides for the whole sampler; V and W are not read, and mirror modes
  // clamp.
  result.address =
      desc.address_u == kAddressWrap ? gpu::AddressMode::kWrap : gpu::AddressMode::kClamp;
  return result;
}

}  // namespace luxara::sim
