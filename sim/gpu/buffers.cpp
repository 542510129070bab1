// Buffers of the compute core: host-visible, coherent memory that the CPU reads and writes
// directly.
#include <cstring>

#include "sim/gpu/context_state.h"

namespace luxara::sim::gpu {

// Creates, fills, reads and destroys the buffers behind the Buffer handles. Each buffer is one
// VkBuffer with its own memory, mapped once at creation, so Upload and Readback are plain CPU
// copies through that pointer and submit no GPU work. The public calls take the state mutex, then
// look the handle up with Find, which throws GpuError for an unknown id. CreateHostBuffer and
// DestroyBuffer take no lock themselves and leave the table of records to their callers.
BufferRecord ComputeContext::State::CreateHostBuffer(size_t size, VkBufferUsageFlags usage) {
  BufferRecord record;
  record.size = size;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  Check(vkCreateBuffer(device(), &info, nullptr, &record.buffer), "vkCreateBuffer");
  VkMemoryRequirements requirements;
  vkGetBufferMemoryRequirements(device(), record.buffer, &requirements);
  VkMemoryAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  allocate.allocationSize = requirements.size;
  try {
    allocate.memoryTypeIndex = vulkan.MemoryType(
        requirements.memoryTypeBits,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
        VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
    Check(vkAllocateMemory(device(), &allocate, nullptr, &record.memory), "vkAllocateMemory");
    Check(vkBindBufferMemory(device(), record.buffer, record.memory, 0), "vkBindBufferMemory");
    void* mapped = nullptr;
    Check(vkMapMemory(device(), record.memory, 0, VK_WHOLE_SIZE, 0, &mapped), "vkMapMemory");
    record.mapped = static_cast<std::byte*>(mapped);
  } catch (...) {
    // The record starts with null handles and Vulkan ignores destroying null, so this works
    // whichever step failed.
    DestroyBuffer(record);
    throw;
  }
  // Only the requested bytes are cleared; the allocation may be larger.
  std::memset(record.mapped, 0, size);
  return record;
}

void ComputeContext::State::DestroyBuffer(const BufferRecord& record) {
  vkDestroyBuffer(device(), record.buffer, nullptr);
  vkFreeMemory(device(), record.memory, nullptr);
}

Buffer ComputeContext::CreateBuffer(size_t size) {
  if (size == 0) {
    throw GpuError("a buffer needs at least one byte");
  }
  const std::lock_guard lock(state_->mutex);
  const BufferRecord record = state_->CreateHostBuffer(
      size, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  const uint32_t id = state_->next_id++;
  state_->buffers.emplace(id, record);
  return Buffer{id};
}

void ComputeContext::Upload(Buffer buffer, std::span<const std::byte> bytes, size_t offset) {
  const std::lock_guard lock(state_->mutex);
  BufferRecord& record = state_->Find(state_->buffers, buffer.id, "buffer");
  // Testing the offset first keeps the unsigned subtraction from wrapping. With a size of 16 and
  // offset 8, 8 bytes fit and 9 throw.
  if (offset > record.size || bytes.size() > record.size - offset) {
    throw GpuError("upload of " + std::to_string(bytes.size()) + " bytes at offset " +
                   std::to_string(offset) + " overruns a buffer of " + std::to_string(record.size));
  }
  std::memcpy(record.mapped + offset, bytes.data(), bytes.size());
}

std::vector<std::byte> ComputeContext::Readback(Buffer buffer) {
  const std::lock_guard lock(state_->mutex);
  const BufferRecord& record = state_->Find(state_->buffers, buffer.id, "buffer");
  // Two pointers select the vector's range constructor, so this copies the whole buffer.
  return {record.mapped, record.mapped + record.size};
}

void ComputeContext::Destroy(Buffer buffer) {
  const std::lock_guard lock(state_->mutex);
  // The Vulkan objects go first, because erasing the entry ends the record that names them.
  state_->DestroyBuffer(state_->Find(state_->buffers, buffer.id, "buffer"));
  state_->buffers.erase(buffer.id);
}

}  // namespace luxara::sim::gpu
