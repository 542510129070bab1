// The compute core's shared state: the records behind the handles, the one command buffer every
// call records into, and the helpers that its parts (buffers, textures, samplers, programs,
// dispatch) share. Private to sim/gpu.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

#include "sim/gpu/vulkan_device.h"

namespace luxara::sim::gpu {

struct BufferRecord {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  size_t size = 0;
  std::byte* mapped = nullptr;
};

struct TextureRecord {
  TextureDesc desc;
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  bool storage = false;  // the format supports storage writes on this device
};

struct ProgramRecord {
  ProgramLayout layout;
  VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
};

const char* KindName(DescriptorKind kind);
VkDescriptorType DescriptorTypeOf(DescriptorKind kind);

// Everything before it, in any stage, is done and visible to everything after it.
void FullBarrier(VkCommandBuffer commands);
// GPU writes become visible to the CPU once the fence signals.
void HostReadBarrier(VkCommandBuffer commands);

inline VkImageSubresourceRange ColourRange() {
  return {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
}

inline size_t TexelCount(const Extent& extent) {
  return size_t{extent.width} * extent.height * extent.depth;
}

struct ComputeContext::State {
  VulkanDevice vulkan;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  mutable std::mutex mutex;  // one caller at a time: the command buffer and queue are shared
  uint32_t next_id = 1;
  std::unordered_map<uint32_t, BufferRecord> buffers;
  std::unordered_map<uint32_t, TextureRecord> textures;
  std::unordered_map<uint32_t, VkSampler> samplers;
  std::unordered_map<uint32_t, ProgramRecord> programs;

  ~State();
  void CreateCommandObjects();
  VkDevice device() const { return vulkan.device; }

  template <class Record>
  Record& Find(std::unordered_map<uint32_t, Record>& table, uint32_t id, const char* what) {
    const auto found = table.find(id);
    if (found == table.end()) {
      throw GpuError(std::string("unknown ") + what + " handle " + std::to_string(id));
    }
    return found->second;
  }

  // Records through `record` into the shared command buffer, submits and waits.
  template <class Recorder>
  void Submit(Recorder&& record) {
    Check(vkResetCommandBuffer(commands, 0), "vkResetCommandBuffer");
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    Check(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");
    FullBarrier(commands);
    record(commands);
    HostReadBarrier(commands);
    Check(vkEndCommandBuffer(commands), "vkEndCommandBuffer");
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    Check(vkResetFences(device(), 1, &fence), "vkResetFences");
    Check(vkQueueSubmit(vulkan.queue, 1, &submit, fence), "vkQueueSubmit");
    Check(vkWaitForFences(device(), 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
  }

  BufferRecord CreateHostBuffer(size_t size, VkBufferUsageFlags usage);
  void DestroyBuffer(const BufferRecord& record);
  void DestroyTexture(const TextureRecord& record);
  void DestroyProgram(const ProgramRecord& record);
  void WriteDescriptors(VkDescriptorSet set, const ProgramRecord& program,
                        const std::vector<BoundResource>& resources);
};

}  // namespace luxara::sim::gpu
