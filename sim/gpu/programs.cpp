// Programs of the compute core: a compute pipeline per SPIR-V module, its descriptor set layout
// reflected from the module.
#include "sim/gpu/context_state.h"

namespace luxara::sim::gpu {

// Turns SPIR-V into compute pipelines and maps the reflected descriptor kinds to Vulkan types and
// to words for error messages. CreateProgram reflects the module, checks the layout against the
// core's limits, then builds the set layout, pipeline layout and pipeline, and stores them with
// the reflected layout under a new id. Run later relies on that stored layout to size its
// descriptor pool and check the bound resources, so both sides must use the same DescriptorTypeOf
// mapping.
const char* KindName(DescriptorKind kind) {
  switch (kind) {
    case DescriptorKind::kUniformBuffer:
      return "uniform buffer";
    case DescriptorKind::kStorageBuffer:
      return "storage buffer";
    case DescriptorKind::kSampler:
      return "sampler";
    case DescriptorKind::kSampledImage:
      return "sampled image";
    case DescriptorKind::kStorageImage:
      return "storage image";
  }
  // A fallback instead of a throw, as this text only goes into messages.
  return "?";
}

VkDescriptorType DescriptorTypeOf(DescriptorKind kind) {
  switch (kind) {
    case DescriptorKind::kUniformBuffer:
      return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case DescriptorKind::kStorageBuffer:
      return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case DescriptorKind::kSampler:
      return VK_DESCRIPTOR_TYPE_SAMPLER;
    case DescriptorKind::kSampledImage:
      return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case DescriptorKind::kStorageImage:
      return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
  }
  throw GpuError("unknown descriptor kind");
}

// Also cleans up after a failed CreateProgram: handles not yet created are null, which Vulkan
// ignores. The caller holds the mutex and removes the table entry.
void ComputeContext::State::DestroyProgram(const ProgramRecord& record) {
  vkDestroyPipeline(device(), record.pipeline, nullptr);
  vkDestroyPipelineLayout(device(), record.pipeline_layout, nullptr);
  vkDestroyDescriptorSetLayout(device(), record.set_layout, nullptr);
}

// Reflection and the layout checks touch only local data, so they run before the lock is taken and
// before there is any Vulkan object to release.
Program ComputeContext::CreateProgram(std::span<const uint32_t> spirv) {
  ProgramRecord record;
  record.layout = ReflectProgram(spirv);
  const ProgramLayout& layout = record.layout;
  // A block of exactly 128 bytes passes. Vulkan guarantees at least that much on any device.
  if (layout.push_constant_bytes > kMaxPushConstantBytes) {
    throw GpuError("push-constant block of " + std::to_string(layout.push_constant_bytes) +
                   " bytes, at most " + std::to_string(kMaxPushConstantBytes) + " are supported");
  }
  std::vector<VkDescriptorSetLayoutBinding> bindings;
  for (const ProgramBinding& binding : layout.bindings) {
    if (binding.set != kDescriptorSet) {
      throw GpuError("binding " + std::to_string(binding.binding) + " is in descriptor set " +
                     std::to_string(binding.set) + "; programs use set 0 only");
    }
    bindings.push_back(
        {binding.binding, DescriptorTypeOf(binding.kind), 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
  }
  const std::lock_guard lock(state_->mutex);
  const VkDevice device = state_->device();
  // Declared outside the try block so that the handler can destroy it; it is not part of the
  // record.
  VkShaderModule module = VK_NULL_HANDLE;
  try {
    VkDescriptorSetLayoutCreateInfo set_info{};
    set_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    set_info.bindingCount = static_cast<uint32_t>(bindings.size());
    set_info.pBindings = bindings.data();
    Check(vkCreateDescriptorSetLayout(device, &set_info, nullptr, &record.set_layout),
          "vkCreateDescriptorSetLayout");
    const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, layout.push_constant_bytes};
    VkPipelineLayoutCreateInfo pipeline_layout{};
    pipeline_layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    // The set layout is created even for a program without bindings, so this count is always 1.
    pipeline_layout.setLayoutCount = 1;
    pipeline_layout.pSetLayouts = &record.set_layout;
    // Vulkan forbids a push-constant range of size 0, so a program without a block declares no
    // range and the pointer is ignored.
    pipeline_layout.pushConstantRangeCount = layout.push_constant_bytes > 0 ? 1 : 0;
    pipeline_layout.pPushConstantRanges = &push;
    Check(vkCreatePipelineLayout(device, &pipeline_layout, nullptr, &record.pipeline_layout),
          "vkCreatePipelineLayout");
    VkShaderModuleCreateInfo module_info{};
    module_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants bytes here, not words: a span of 100 words gives 400.
    module_info.codeSize = spirv.size_bytes();
    module_info.pCode = spirv.data();
    Check(vkCreateShaderModule(device, &module_info, nullptr, &module), "vkCreateShaderModule");
    VkComputePipelineCreateInfo pipeline{};
    pipeline.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipeline.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipeline.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipeline.stage.module = module;
    pipeline.stage.pName = "main";
    pipeline.layout = record.pipeline_layout;
    Check(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipeline, nullptr, &record.pipeline),
          "vkCreateComputePipelines");
  } catch (...) {
    vkDestroyShaderModule(device, module, nullptr);
    state_->DestroyProgram(record);
    throw;
  }
  // A finished pipeline no longer needs its shader module.
  vkDestroyShaderModule(device, module, nullptr);
  // Buffers draw from the same counter, so a buffer and a program of one context get different
  // ids.
  const uint32_t id = state_->next_id++;
  state_->programs.emplace(id, std::move(record));
  return Program{id};
}

const ProgramLayout& ComputeContext::LayoutOf(Program program) const {
  const std::lock_guard lock(state_->mutex);
  // The reference points into the table. Adding other programs does not move it, but destroying
  // this one ends it.
  return state_->Find(state_->programs, program.id, "program").layout;
}

void ComputeContext::Destroy(Program program) {
  const std::lock_guard lock(state_->mutex);
  // Find throws before anything is released, so an unknown or already destroyed handle changes
  // nothing.
  state_->DestroyProgram(state_->Find(state_->programs, program.id, "program"));
  state_->programs.erase(program.id);
}

}  // namespace luxara::sim::gpu
