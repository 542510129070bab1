// Dispatch: descriptor sets written from the bound resources, one command buffer per run with
// a full barrier between dispatches, submitted and waited for.
#include <algorithm>

#include "sim/gpu/context_state.h"

namespace luxara::sim::gpu {

// Everything before it, in any stage, is done and visible to everything after it.
void FullBarrier(VkCommandBuffer commands) {
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  // Only writes need to be named as the source: earlier reads have nothing to make visible, and
  // the stage masks already order them.
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                       VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// GPU writes become visible to the CPU once the fence signals.
void HostReadBarrier(VkCommandBuffer commands) {
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  // Waiting on a fence does not by itself make device writes visible to the host, so this access
  // mask is needed before Readback looks at mapped memory.
  barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0,
                       1, &barrier, 0, nullptr, 0, nullptr);
}

// Matches the resources of one dispatch against the program's reflected layout in both directions:
// a resource without a binding throws, and so does a binding without a resource. Order in the list
// does not matter, since matching goes by binding number. The caller must hold the state mutex,
// because the handle tables are read here.
void ComputeContext::State::WriteDescriptors(VkDescriptorSet set, const ProgramRecord& program,
                                             const std::vector<BoundResource>& resources) {
  const std::vector<ProgramBinding>& expected = program.layout.bindings;
  std::vector<VkWriteDescriptorSet> writes;
  // Sized up front and indexed by resource, because the writes keep pointers into these arrays
  // until vkUpdateDescriptorSets; growing them with push_back could move the elements and leave
  // those pointers dangling.
  std::vector<VkDescriptorBufferInfo> buffer_infos(resources.size());
  std::vector<VkDescriptorImageInfo> image_infos(resources.size());
  for (size_t i = 0; i < resources.size(); ++i) {
    const BoundResource& bound = resources[i];
    // Comparing the number alone is enough, as CreateProgram rejects programs with bindings
    // outside set 0.
    const auto binding =
        std::find_if(expected.begin(), expected.end(),
                     [&](const ProgramBinding& b) { return b.binding == bound.binding; });
    if (binding == expected.end()) {
      throw GpuError("the program has no binding " + std::to_string(bound.binding));
    }
    const std::string where =
        "binding " + std::to_string(bound.binding) + " (" + KindName(binding->kind) + ")";
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = bound.binding;
    write.descriptorCount = 1;
    // The type comes from the program, not from the resource, so one buffer can be bound as
    // uniform in one dispatch and as storage in the next.
    write.descriptorType = DescriptorTypeOf(binding->kind);
    switch (binding->kind) {
      case DescriptorKind::kUniformBuffer:
      case DescriptorKind::kStorageBuffer: {
        const Buffer* buffer = std::get_if<Buffer>(&bound.resource);
        if (buffer == nullptr) {
          throw GpuError(where + " needs a buffer");
        }
        buffer_infos[i] = {Find(buffers, buffer->id, "buffer").buffer, 0, VK_WHOLE_SIZE};
        write.pBufferInfo = &buffer_infos[i];
        break;
      }
      case DescriptorKind::kSampler: {
        const Sampler* sampler = std::get_if<Sampler>(&bound.resource);
        if (sampler == nullptr) {
          throw GpuError(where + " needs a sampler");
        }
        // Samplers and images are separate descriptors here, so the view stays null for this one
        // and the sampler stays null for images.
        image_infos[i].sampler = Find(samplers, sampler->id, "sampler");
        write.pImageInfo = &image_infos[i];
        break;
      }
      case DescriptorKind::kSampledImage:
      case DescriptorKind::kStorageImage: {
        const Texture* texture = std::get_if<Texture>(&bound.resource);
        if (texture == nullptr) {
          throw GpuError(where + " needs a texture");
        }
        const TextureRecord& record = Find(textures, texture->id, "texture");
        // Sampling works without the storage flag; only a binding that the program may write needs
        // it.
        if (binding->kind == DescriptorKind::kStorageImage && !record.storage) {
          throw GpuError(where + ": this device cannot write the texture's format");
        }
        image_infos[i] = {VK_NULL_HANDLE, record.view, VK_IMAGE_LAYOUT_GENERAL};
        write.pImageInfo = &image_infos[i];
        break;
      }
    }
    writes.push_back(write);
  }
  // The loop above cannot notice an absent resource. If a program expects bindings 0 and 64 and
  // only 0 is given, that loop passes and this one throws for 64.
  for (const ProgramBinding& binding : expected) {
    if (std::none_of(resources.begin(), resources.end(),
                     [&](const BoundResource& r) { return r.binding == binding.binding; })) {
      throw GpuError("binding " + std::to_string(binding.binding) + " (" + KindName(binding.kind) +
                     ") of the program is not bound");
    }
  }
  // Reached only when every check has passed, so a rejected dispatch leaves its set unwritten.
  vkUpdateDescriptorSets(device(), static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

// Works in three passes over the dispatches: check them and count descriptors, allocate and write
// the sets, then record everything into one submission. The mutex is held throughout, so no handle
// can be destroyed between the passes. A throw in the first two passes means that none of the
// dispatches ran.
void ComputeContext::Run(std::span<const Dispatch> dispatches) {
  const std::lock_guard lock(state_->mutex);
  const VkDevice device = state_->device();
  // One pool per run, sized for exactly these sets, gone once the GPU is done with them.
  std::vector<VkDescriptorPoolSize> sizes;
  // These checks come before the pool exists, so throwing here leaves nothing to release.
  for (const Dispatch& dispatch : dispatches) {
    const ProgramRecord& program = state_->Find(state_->programs, dispatch.program.id, "program");
    const uint32_t block = program.layout.push_constant_bytes;
    if (dispatch.push_constants.size() != block) {
      throw GpuError("the program's push-constant block has " + std::to_string(block) +
                     " bytes, the dispatch gives " +
                     std::to_string(dispatch.push_constants.size()));
    }
    for (const ProgramBinding& binding : program.layout.bindings) {
      // Entries of the same type add up in Vulkan, so they need no merging: two storage buffers
      // and one uniform buffer give three entries of count 1.
      sizes.push_back({DescriptorTypeOf(binding.kind), 1});
    }
  }
  VkDescriptorPoolCreateInfo pool_info{};
  pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  pool_info.maxSets = static_cast<uint32_t>(std::max<size_t>(dispatches.size(), 1));
  pool_info.poolSizeCount = static_cast<uint32_t>(sizes.size());
  pool_info.pPoolSizes = sizes.data();
  VkDescriptorPool pool = VK_NULL_HANDLE;
  // When no program has bindings the pool stays null; no set is allocated from it, and destroying
  // a null pool does nothing.
  if (!sizes.empty()) {
    Check(vkCreateDescriptorPool(device, &pool_info, nullptr, &pool), "vkCreateDescriptorPool");
  }
  try {
    std::vector<VkDescriptorSet> sets(dispatches.size(), VK_NULL_HANDLE);
    for (size_t i = 0; i < dispatches.size(); ++i) {
      // The first pass already found this id under the same lock, so at() does not throw here.
      const ProgramRecord& program = state_->programs.at(dispatches[i].program.id);
      VkDescriptorSetAllocateInfo allocate{};
      allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
      allocate.descriptorPool = pool;
      allocate.descriptorSetCount = 1;
      allocate.pSetLayouts = &program.set_layout;
      // A program without bindings keeps a null set, which the recording below uses to skip the
      // bind.
      if (!program.layout.bindings.empty()) {
        Check(vkAllocateDescriptorSets(device, &allocate, &sets[i]), "vkAllocateDescriptorSets");
        state_->WriteDescriptors(sets[i], program, dispatches[i].resources);
      } else if (!dispatches[i].resources.empty()) {
        throw GpuError("the program binds no resources");
      }
    }
    state_->Submit([&](VkCommandBuffer commands) {
      for (size_t i = 0; i < dispatches.size(); ++i) {
        const Dispatch& dispatch = dispatches[i];
        const ProgramRecord& program = state_->programs.at(dispatch.program.id);
        // Submit puts a barrier before and after the whole recording, so only the gaps are left:
        // three dispatches get two barriers here. They let a dispatch read what the one before it
        // wrote.
        if (i > 0) {
          FullBarrier(commands);
        }
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipeline);
        if (sets[i] != VK_NULL_HANDLE) {
          vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipeline_layout,
                                  0, 1, &sets[i], 0, nullptr);
        }
        // The first pass made this size equal to the program's block, which is the range declared
        // in its pipeline layout. Vulkan does not allow a push of zero bytes, hence the test.
        if (!dispatch.push_constants.empty()) {
          vkCmdPushConstants(commands, program.pipeline_layout, VK_SHADER_STAGE_COMPUTE_BIT, 0,
                             static_cast<uint32_t>(dispatch.push_constants.size()),
                             dispatch.push_constants.data());
        }
        vkCmdDispatch(commands, dispatch.groups[0], dispatch.groups[1], dispatch.groups[2]);
      }
    });
  } catch (...) {
    vkDestroyDescriptorPool(device, pool, nullptr);
    throw;
  }
  // Destroying the pool also frees its sets. That is allowed only now, after Submit has waited for
  // the fence and the GPU no longer uses them.
  vkDestroyDescriptorPool(device, pool, nullptr);
}

}  // namespace luxara::sim::gpu
