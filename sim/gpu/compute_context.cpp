// The compute core on Vulkan. Every image lives in VK_IMAGE_LAYOUT_GENERAL from creation on, so
// one view serves sampled reads, storage writes and transfers alike; buffers live in host-visible
// coherent memory and are read and written by the CPU directly. Each call that touches the GPU
// records one command buffer, submits it and waits, with full barriers around the work: simple
// to reason about, and the simulation never needs overlap.
#include "sim/gpu/context_state.h"

namespace luxara::sim::gpu {

// Needs the device, queue and queue family that OpenVulkanDevice fills in. If a later step throws,
// the objects already made stay in the state and its destructor frees them.
void ComputeContext::State::CreateCommandObjects() {
  VkCommandPoolCreateInfo pool{};
  pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
  pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  pool.queueFamilyIndex = vulkan.queue_family;
  Check(vkCreateCommandPool(device(), &pool, nullptr, &command_pool), "vkCreateCommandPool");
  VkCommandBufferAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
  allocate.commandPool = command_pool;
  allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocate.commandBufferCount = 1;
  Check(vkAllocateCommandBuffers(device(), &allocate, &commands), "vkAllocateCommandBuffers");
  VkFenceCreateInfo fence_info{};
  fence_info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
  // Created unsignalled; the reset in Submit is harmless on the first use.
  Check(vkCreateFence(device(), &fence_info, nullptr, &fence), "vkCreateFence");
}

// Also runs for a half-opened state when Open fails, so each handle may still be null.
ComputeContext::State::~State() {
  if (device() == VK_NULL_HANDLE) {
    return;
  }
  // Vulkan forbids destroying objects that pending work uses, so the queue is drained before
  // anything is released.
  vkDeviceWaitIdle(device());
  for (const auto& [id, record] : programs) {
    DestroyProgram(record);
  }
  for (const auto& [id, sampler] : samplers) {
    vkDestroySampler(device(), sampler, nullptr);
  }
  for (const auto& [id, record] : textures) {
    DestroyTexture(record);
  }
  for (const auto& [id, record] : buffers) {
    DestroyBuffer(record);
  }
  if (fence != VK_NULL_HANDLE) {
    vkDestroyFence(device(), fence, nullptr);
  }
  if (command_pool != VK_NULL_HANDLE) {
    // Destroying the pool also frees the command buffer allocated from it, so that needs no call
    // of its own.
    vkDestroyCommandPool(device(), command_pool, nullptr);
  }
}

// Each failure path leaves `context` null and returns the reason in `error`. The local state is
// then destroyed on return, which releases whatever had been created so far.
OpenResult ComputeContext::Open(const OpenOptions& options) {
  OpenResult result;
  auto state = std::make_unique<State>();
  if (!OpenVulkanDevice(options, state->vulkan, result.error)) {
    return result;
  }
  try {
    state->CreateCommandObjects();
  } catch (const GpuError& error) {
    result.error = error.what();
    return result;
  }
  // The constructor is private, so std::make_unique cannot call it.
  result.context.reset(new ComputeContext(std::move(state)));
  return result;
}

ComputeContext::ComputeContext(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defaulted here, not in the header, because deleting the unique_ptr's State needs the complete
// type.
ComputeContext::~ComputeContext() = default;

std::string ComputeContext::DeviceName() const {
  return state_->vulkan.name;
}

size_t ComputeContext::ValidationErrorCount() const {
  // The log has its own mutex, separate from the state's, so this does not wait for a running
  // dispatch to finish.
  const std::lock_guard lock(state_->vulkan.validation->mutex);
  return state_->vulkan.validation->errors.size();
}

std::vector<std::string> ComputeContext::ValidationMessages() const {
  const std::lock_guard lock(state_->vulkan.validation->mutex);
  // Returns a copy made under the lock, so messages arriving later do not disturb the caller's
  // list.
  return state_->vulkan.validation->errors;
}

size_t ComputeContext::ProcessValidationErrorCount() {
  // Reads a process-wide counter, so it needs neither a context nor a lock.
  return ValidationLog::process_errors.load();
}

}  // namespace luxara::sim::gpu
