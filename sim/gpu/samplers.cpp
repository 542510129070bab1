// Samplers of the compute core.
#include "sim/gpu/context_state.h"

namespace luxara::sim::gpu {

// Turns sampler descriptions into Vulkan samplers and hands them out as numeric ids. CreateSampler
// applies one filter to magnification and minification and one address mode to all three axes,
// then records the handle under the next id; Destroy finds that handle, destroys it and drops the
// entry. Both hold the state's mutex throughout.
Sampler ComputeContext::CreateSampler(const SamplerDesc& desc) {
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  const VkFilter filter = desc.filter == Filter::kLinear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  const VkSamplerAddressMode address = desc.address == AddressMode::kWrap
                                           ? VK_SAMPLER_ADDRESS_MODE_REPEAT
                                           : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.magFilter = filter;
  info.minFilter = filter;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = address;
  info.addressModeV = address;
  info.addressModeW = address;
  // With minLod left at zero this pins sampling to mip level 0.
  info.maxLod = 0.0f;
  const std::lock_guard lock(state_->mutex);
  VkSampler sampler = VK_NULL_HANDLE;
  Check(vkCreateSampler(state_->device(), &info, nullptr, &sampler), "vkCreateSampler");
  const uint32_t id = state_->next_id++;
  state_->samplers.emplace(id, sampler);
  return Sampler{id};
}

void ComputeContext::Destroy(Sampler sampler) {
  const std::lock_guard lock(state_->mutex);
  vkDestroySampler(state_->device(), state_->Find(state_->samplers, sampler.id, "sampler"),
                   nullptr);
  state_->samplers.erase(sampler.id);
}

}  // namespace luxara::sim::gpu
