// The compute core on Vulkan. Every image lives in VK_IMAGE_LAYOUT_GENERAL from creation on, so
// one view serves sampled reads, storage writes and transfers alike; buffers live in host-visible
// coherent memory and are read and written by the CPU directly. Each call that touches the GPU
// records one command buffer, submits it and waits, with full barriers around the work: simple
// to reason about, and the simulation never needs overlap.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "sim/gpu/vulkan_device.h"

namespace luxara::sim::gpu {
namespace {

// A host-visible buffer with its memory. `size` is the size asked for, which can be smaller than
// the allocation behind it. `mapped` stays valid until the memory is freed. The record has no
// destructor and copies share the same handles, so DestroyBuffer must run once for each buffer,
// not for each copy.
struct BufferRecord {
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  size_t size = 0;
  std::byte* mapped = nullptr;
};

// An image with its memory and the single view that descriptors use. Like the buffer record it
// frees nothing by itself; DestroyTexture does.
struct TextureRecord {
  TextureDesc desc;
  VkImage image = VK_NULL_HANDLE;
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  bool storage = false;  // the format supports storage writes on this device
};

// The reflected layout stays beside the Vulkan objects built from it, because Run and
// WriteDescriptors check every dispatch against it.
struct ProgramRecord {
  ProgramLayout layout;
  VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
  VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
  VkPipeline pipeline = VK_NULL_HANDLE;
};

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
  // Reached only for a value outside the enumerators. KindName can answer "?" there because it
  // only feeds error messages, but a wrong descriptor type must not reach Vulkan.
  throw GpuError("unknown descriptor kind");
}

// Everything before it, in any stage, is done and visible to everything after it.
void FullBarrier(VkCommandBuffer commands) {
  // A global memory barrier covers all buffers and images at once. No image barriers are needed,
  // since images do not change layout after creation.
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                       VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

// GPU writes become visible to the CPU once the fence signals.
void HostReadBarrier(VkCommandBuffer commands) {
  // Host-coherent memory spares the explicit invalidate call, but a fence alone does not make
  // device writes visible to the host, so this barrier is still required before the CPU reads
  // mapped memory.
  VkMemoryBarrier barrier{};
  barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
  barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0,
                       1, &barrier, 0, nullptr, 0, nullptr);
}

VkImageSubresourceRange ColourRange() {
  // One mip level and one array layer, matching what CreateTexture asks for. The slices of a 3D
  // image are depth, not layers, so this range covers them too.
  return {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
}

size_t TexelCount(const Extent& extent) {
  // Widening the first factor makes the whole product size_t. In 32 bits, 65536 x 65536 x 1 would
  // wrap to 0.
  return size_t{extent.width} * extent.height * extent.depth;
}

}  // namespace

// Everything the context owns on the GPU. The public methods that use the tables or the queue take
// `mutex` and then call the helpers here, which expect it to be held and do not lock it
// themselves. The mutex is not recursive, so a public method holding it must not call another one
// that locks. `vulkan` is declared first and therefore destroyed last, after the destructor body
// has released the objects made from its device.
struct ComputeContext::State {
  VulkanDevice vulkan;
  VkCommandPool command_pool = VK_NULL_HANDLE;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  VkFence fence = VK_NULL_HANDLE;
  mutable std::mutex mutex;  // one caller at a time: the command buffer and queue are shared
  // One counter serves all four tables, so a buffer's id is not found among the textures and
  // mixing up handles ends in an error. Starting at 1 leaves the default id 0 unknown everywhere.
  uint32_t next_id = 1;
  std::unordered_map<uint32_t, BufferRecord> buffers;
  std::unordered_map<uint32_t, TextureRecord> textures;
  std::unordered_map<uint32_t, VkSampler> samplers;
  std::unordered_map<uint32_t, ProgramRecord> programs;

  ~State();
  void CreateCommandObjects();
  VkDevice device() const { return vulkan.device; }

  // Looks up a handle or throws, for example "unknown texture handle 7". The reference points into
  // the table and must not be used after that entry is erased.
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
    // Resetting is legal because the previous submission was waited for, and because the pool was
    // created with the reset flag. It also discards a recording that an exception cut short.
    Check(vkResetCommandBuffer(commands, 0), "vkResetCommandBuffer");
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    Check(vkBeginCommandBuffer(commands, &begin), "vkBeginCommandBuffer");
    // Makes the writes of earlier submissions visible to this one, so recorders only need barriers
    // between their own commands.
    FullBarrier(commands);
    record(commands);
    HostReadBarrier(commands);
    Check(vkEndCommandBuffer(commands), "vkEndCommandBuffer");
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    // The fence is still signalled from the previous submission and must be unsignalled before it
    // is submitted again.
    Check(vkResetFences(device(), 1, &fence), "vkResetFences");
    Check(vkQueueSubmit(vulkan.queue, 1, &submit, fence), "vkQueueSubmit");
    // Callers rely on this wait: once Submit returns normally, staging buffers and descriptor
    // pools can be freed and mapped memory can be read.
    Check(vkWaitForFences(device(), 1, &fence, VK_TRUE, UINT64_MAX), "vkWaitForFences");
  }

  BufferRecord CreateHostBuffer(size_t size, VkBufferUsageFlags usage);
  void DestroyBuffer(const BufferRecord& record);
  void DestroyTexture(const TextureRecord& record);
  void DestroyProgram(const ProgramRecord& record);
  void WriteDescriptors(VkDescriptorSet set, const ProgramRecord& program,
                        const std::vector<BoundResource>& resources);
};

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

// Creates a buffer, gives it mapped memory and zeroes it. The record is not entered in any table:
// the caller either registers it, as CreateBuffer does, or destroys it itself, as the texture
// transfers do with their staging buffers.
BufferRecord ComputeContext::State::CreateHostBuffer(size_t size, VkBufferUsageFlags usage) {
  BufferRecord record;
  record.size = size;
  VkBufferCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // Stays outside the try block because a failure here leaves nothing to clean up.
  Check(vkCreateBuffer(device(), &info, nullptr, &record.buffer), "vkCreateBuffer");
  VkMemoryRequirements requirements;
  vkGetBufferMemoryRequirements(device(), record.buffer, &requirements);
  VkMemoryAllocateInfo allocate{};
  allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
  // The driver may require more than `size` for alignment, so its figure is used for the
  // allocation.
  allocate.allocationSize = requirements.size;
  try {
    allocate.memoryTypeIndex = vulkan.MemoryType(
        requirements.memoryTypeBits,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
        VK_MEMORY_PROPERTY_HOST_CACHED_BIT);
    Check(vkAllocateMemory(device(), &allocate, nullptr, &record.memory), "vkAllocateMemory");
    Check(vkBindBufferMemory(device(), record.buffer, record.memory, 0), "vkBindBufferMemory");
    void* mapped = nullptr;
    // Mapped once for the life of the buffer. Freeing the memory unmaps it, so there is no
    // matching unmap call.
    Check(vkMapMemory(device(), record.memory, 0, VK_WHOLE_SIZE, 0, &mapped), "vkMapMemory");
    record.mapped = static_cast<std::byte*>(mapped);
  } catch (...) {
    // Any step may have failed, so some handles can still be null; Vulkan's destroy and free calls
    // ignore those.
    DestroyBuffer(record);
    throw;
  }
  // Gives fresh buffers defined contents, so reading one back before any write returns zeros.
  std::memset(record.mapped, 0, size);
  return record;
}

// The buffer goes before the memory it is bound to. The caller must make sure that no submission
// still uses it.
void ComputeContext::State::DestroyBuffer(const BufferRecord& record) {
  vkDestroyBuffer(device(), record.buffer, nullptr);
  vkFreeMemory(device(), record.memory, nullptr);
}

// Released in reverse order of creation: the view refers to the image, and the image to the
// memory. Null handles are ignored, so a partly built record can be passed.
void ComputeContext::State::DestroyTexture(const TextureRecord& record) {
  vkDestroyImageView(device(), record.view, nullptr);
  vkDestroyImage(device(), record.image, nullptr);
  vkFreeMemory(device(), record.memory, nullptr);
}

// Also accepts a partly built record, which CreateProgram depends on in its error path.
void ComputeContext::State::DestroyProgram(const ProgramRecord& record) {
  vkDestroyPipeline(device(), record.pipeline, nullptr);
  vkDestroyPipelineLayout(device(), record.pipeline_layout, nullptr);
  vkDestroyDescriptorSetLayout(device(), record.set_layout, nullptr);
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

Buffer ComputeContext::CreateBuffer(size_t size) {
  // Vulkan does not allow zero-sized buffers.
  if (size == 0) {
    throw GpuError("a buffer needs at least one byte");
  }
  const std::lock_guard lock(state_->mutex);
  // How a buffer is viewed is decided per dispatch by the program's layout, so every buffer is
  // created with both uniform and storage usage.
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
  // Written as a subtraction so that offset + size cannot overflow. With a 16-byte buffer, offset
  // 12 leaves 4 bytes, so 5 are refused. Offset 20 is caught by the first test, before 16 - 20
  // could wrap to a huge number.
  if (offset > record.size || bytes.size() > record.size - offset) {
    throw GpuError("upload of " + std::to_string(bytes.size()) + " bytes at offset " +
                   std::to_string(offset) + " overruns a buffer of " + std::to_string(record.size));
  }
  // Writes straight into mapped memory without a submission. The lock keeps this from overlapping
  // a Run, and the next queue submission makes the host's writes visible to the GPU.
  std::memcpy(record.mapped + offset, bytes.data(), bytes.size());
}

std::vector<std::byte> ComputeContext::Readback(Buffer buffer) {
  const std::lock_guard lock(state_->mutex);
  const BufferRecord& record = state_->Find(state_->buffers, buffer.id, "buffer");
  // Copies the whole buffer. No GPU work is needed, since each Submit ends with a host-read
  // barrier and a wait.
  return {record.mapped, record.mapped + record.size};
}

Texture ComputeContext::CreateTexture(const TextureDesc& desc) {
  const Extent& extent = desc.extent;
  // A 2D texture must have depth exactly 1: 64 x 64 x 2 is refused as k2D but accepted as k3D.
  if (extent.width == 0 || extent.height == 0 || extent.depth == 0 ||
      (desc.dimension == TextureDimension::k2D && extent.depth != 1)) {
    throw GpuError("invalid texture extent " + std::to_string(extent.width) + " x " +
                   std::to_string(extent.height) + " x " + std::to_string(extent.depth));
  }
  const std::lock_guard lock(state_->mutex);
  const VkFormat format = VkFormatOf(desc.format);
  VkFormatProperties properties;
  vkGetPhysicalDeviceFormatProperties(state_->vulkan.physical, format, &properties);
  TextureRecord record;
  record.desc = desc;
  // Storage support for a format depends on the device. The flag decides below whether storage
  // usage is requested, since an unsupported usage is not valid, and WriteDescriptors later
  // refuses to bind such a texture for writing.
  record.storage = properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;

  VkImageCreateInfo info{};

  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = desc.dimension == TextureDimension::k3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {extent.width, extent.height, extent.depth};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  // Optimal tiling has a driver-defined memory layout, which is why uploads and readbacks go
  // through a staging buffer instead of mapping the image.
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
               VK_IMAGE_USAGE_TRANSFER_DST_BIT | (record.storage ? VK_IMAGE_USAGE_STORAGE_BIT : 0);
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  const VkDevice device = state_->device();
  try {
    Check(vkCreateImage(device, &info, nullptr, &record.image), "vkCreateImage");
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device, record.image, &requirements);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = state_->vulkan.MemoryType(requirements.memoryTypeBits, 0,
                                                         VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    Check(vkAllocateMemory(device, &allocate, nullptr, &record.memory), "vkAllocateMemory");
    Check(vkBindImageMemory(device, record.image, record.memory, 0), "vkBindImageMemory");
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = record.image;
    view.viewType =
        desc.dimension == TextureDimension::k3D ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = ColourRange();
    Check(vkCreateImageView(device, &view, nullptr, &record.view), "vkCreateImageView");
    // Into GENERAL for good, and zeroed so that an unwritten texture reads the same every time.
    state_->Submit([&](VkCommandBuffer commands) {
      VkImageMemoryBarrier barrier{};
      // No source access is named: the old layout is UNDEFINED, so there are no earlier contents
      // to keep. The destination access makes the clear wait for the transition.
      barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
      barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
      barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
      barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
      barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      barrier.image = record.image;
      barrier.subresourceRange = ColourRange();
      vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                           VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
      const VkClearColorValue zero{};
      const VkImageSubresourceRange range = ColourRange();
      vkCmdClearColorImage(commands, record.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
    });
  } catch (...) {
    // Covers failure at any step, from image creation to the clearing submission. The texture has
    // no id yet, so nothing else would free it.
    state_->DestroyTexture(record);
    throw;
  }
  const uint32_t id = state_->next_id++;
  state_->textures.emplace(id, record);
  return Texture{id};
}

TextureDesc ComputeContext::DescOf(Texture texture) const {
  const std::lock_guard lock(state_->mutex);
  // Returns a copy made under the lock, which stays usable after the texture is destroyed.
  return state_->Find(state_->textures, texture.id, "texture").desc;
}

void ComputeContext::Upload(Texture texture, std::span<const std::byte> texels) {
  const std::lock_guard lock(state_->mutex);
  const TextureRecord& record = state_->Find(state_->textures, texture.id, "texture");
  // The data must match exactly; partial uploads are refused. A 4 x 2 x 1 texture with 8 bytes per
  // texel takes 4 * 2 * 1 * 8 = 64 bytes.
  const size_t size = TexelCount(record.desc.extent) * BytesPerTexel(record.desc.format);
  if (texels.size() != size) {
    throw GpuError("texture upload of " + std::to_string(texels.size()) +
                   " bytes, the texture has " + std::to_string(size));
  }
  // Lives only for this call and is in no table, so both the normal and the error path have to
  // destroy it.
  const BufferRecord staging = state_->CreateHostBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  std::memcpy(staging.mapped, texels.data(), size);
  try {
    state_->Submit([&](VkCommandBuffer commands) {
      VkBufferImageCopy region{};
      // Mip 0, layer 0, one layer. The region's row length and image height stay 0, which tells
      // Vulkan that the buffer's rows and slices are tightly packed.
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      const Extent& extent = record.desc.extent;
      region.imageExtent = {extent.width, extent.height, extent.depth};
      vkCmdCopyBufferToImage(commands, staging.buffer, record.image, VK_IMAGE_LAYOUT_GENERAL, 1,
                             &region);
    });
  } catch (...) {
    state_->DestroyBuffer(staging);
    throw;
  }
  state_->DestroyBuffer(staging);
}

// The reverse of the texture upload: copies the image into a staging buffer, waits, then copies
// the bytes out. The result uses the same tight packing, so it can be passed back to Upload
// unchanged.
std::vector<std::byte> ComputeContext::Readback(Texture texture) {
  const std::lock_guard lock(state_->mutex);
  const TextureRecord& record = state_->Find(state_->textures, texture.id, "texture");
  const size_t size = TexelCount(record.desc.extent) * BytesPerTexel(record.desc.format);
  const BufferRecord staging = state_->CreateHostBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  std::vector<std::byte> texels;
  try {
    state_->Submit([&](VkCommandBuffer commands) {
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      const Extent& extent = record.desc.extent;
      region.imageExtent = {extent.width, extent.height, extent.depth};
      vkCmdCopyImageToBuffer(commands, record.image, VK_IMAGE_LAYOUT_GENERAL, staging.buffer, 1,
                             &region);
    });
    // Must come after Submit has waited and before the staging memory is freed. It stays inside
    // the try block because allocating the vector can throw as well.
    texels.assign(staging.mapped, staging.mapped + size);
  } catch (...) {
    state_->DestroyBuffer(staging);
    throw;
  }
  state_->DestroyBuffer(staging);
  return texels;
}

Sampler ComputeContext::CreateSampler(const SamplerDesc& desc) {
  VkSamplerCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
  const VkFilter filter = desc.filter == Filter::kLinear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
  const VkSamplerAddressMode address = desc.address == AddressMode::kWrap
                                           ? VK_SAMPLER_ADDRESS_MODE_REPEAT
                                           : VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.magFilter = filter;
  info.minFilter = filter;
  // Textures have a single mip level, so there is nothing to blend between levels and maxLod is 0.
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = address;
  info.addressModeV = address;
  info.addressModeW = address;
  info.maxLod = 0.0f;
  const std::lock_guard lock(state_->mutex);
  VkSampler sampler = VK_NULL_HANDLE;
  // A failure throws before an id is taken, and there is no other object to release.
  Check(vkCreateSampler(state_->device(), &info, nullptr, &sampler), "vkCreateSampler");
  const uint32_t id = state_->next_id++;
  state_->samplers.emplace(id, sampler);
  return Sampler{id};
}

// Reflects the SPIR-V, checks it against the core's limits, then builds the set layout, pipeline
// layout and pipeline from it. The reflection and the checks come before the lock and the first
// Vulkan object, so a rejected program needs no cleanup.
Program ComputeContext::CreateProgram(std::span<const uint32_t> spirv) {
  ProgramRecord record;
  record.layout = ReflectProgram(spirv);
  // Refers into `record`, so it must not be read after the record is moved into the table at the
  // end.
  const ProgramLayout& layout = record.layout;
  // A block of 128 bytes passes, one of 132 does not.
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
    // One descriptor per binding, visible to the compute stage only.
    bindings.push_back(
        {binding.binding, DescriptorTypeOf(binding.kind), 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
  }
  const std::lock_guard lock(state_->mutex);
  const VkDevice device = state_->device();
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
    pipeline_layout.setLayoutCount = 1;
    pipeline_layout.pSetLayouts = &record.set_layout;
    // Vulkan forbids a push-constant range of size 0, so a program without a block declares no
    // range and `push` is ignored.
    pipeline_layout.pushConstantRangeCount = layout.push_constant_bytes > 0 ? 1 : 0;
    pipeline_layout.pPushConstantRanges = &push;
    Check(vkCreatePipelineLayout(device, &pipeline_layout, nullptr, &record.pipeline_layout),
          "vkCreatePipelineLayout");
    VkShaderModuleCreateInfo module_info{};
    module_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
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
    // The module belongs to no record and is destroyed separately. It may still be null here,
    // which Vulkan accepts.
    vkDestroyShaderModule(device, module, nullptr);
    state_->DestroyProgram(record);
    throw;
  }
  // The module is needed only while the pipeline is created; the finished pipeline does not depend
  // on it.
  vkDestroyShaderModule(device, module, nullptr);
  const uint32_t id = state_->next_id++;
  state_->programs.emplace(id, std::move(record));
  return Program{id};
}

// The reference outlives the lock. It stays valid while other programs are added, because
// unordered_map does not move its elements when it grows, but it dangles once this program is
// destroyed.
const ProgramLayout& ComputeContext::LayoutOf(Program program) const {
  const std::lock_guard lock(state_->mutex);
  return state_->Find(state_->programs, program.id, "program").layout;
}

// Checks the resources against the program's layout in both directions and fills `set`. The first
// pass rejects unknown bindings, resources of the wrong type and stale handles; the second finds
// bindings left without a resource. The set is updated only after all checks pass. The caller
// holds the lock.
void ComputeContext::State::WriteDescriptors(VkDescriptorSet set, const ProgramRecord& program,
                                             const std::vector<BoundResource>& resources) {
  const std::vector<ProgramBinding>& expected = program.layout.bindings;
  std::vector<VkWriteDescriptorSet> writes;
  // Sized up front because each write keeps a pointer to its element here until
  // vkUpdateDescriptorSets. Growing these vectors inside the loop could move the elements and
  // leave those pointers dangling.
  std::vector<VkDescriptorBufferInfo> buffer_infos(resources.size());
  std::vector<VkDescriptorImageInfo> image_infos(resources.size());
  for (size_t i = 0; i < resources.size(); ++i) {
    const BoundResource& bound = resources[i];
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
    write.descriptorType = DescriptorTypeOf(binding->kind);
    switch (binding->kind) {
      case DescriptorKind::kUniformBuffer:
      case DescriptorKind::kStorageBuffer: {
        const Buffer* buffer = std::get_if<Buffer>(&bound.resource);
        if (buffer == nullptr) {
          throw GpuError(where + " needs a buffer");
        }
        // Binds the whole buffer from offset 0; there is no way to bind part of one.
        buffer_infos[i] = {Find(buffers, buffer->id, "buffer").buffer, 0, VK_WHOLE_SIZE};
        write.pBufferInfo = &buffer_infos[i];
        break;
      }
      case DescriptorKind::kSampler: {
        const Sampler* sampler = std::get_if<Sampler>(&bound.resource);
        if (sampler == nullptr) {
          throw GpuError(where + " needs a sampler");
        }
        // For a pure sampler descriptor Vulkan reads only this field; the view and layout are
        // ignored.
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
        // Sampling such a texture is still allowed; only the storage binding needs the format
        // support recorded at creation.
        if (binding->kind == DescriptorKind::kStorageImage && !record.storage) {
          throw GpuError(where + ": this device cannot write the texture's format");
        }
        // The layout named here must be the one the image is in when the shader runs.
        // CreateTexture moves each image to GENERAL and no later command changes that.
        image_infos[i] = {VK_NULL_HANDLE, record.view, VK_IMAGE_LAYOUT_GENERAL};
        write.pImageInfo = &image_infos[i];
        break;
      }
    }
    writes.push_back(write);
  }
  // A shader that reads a descriptor nobody wrote has undefined behaviour, so a forgotten binding
  // is reported by number and kind instead.
  for (const ProgramBinding& binding : expected) {
    if (std::none_of(resources.begin(), resources.end(),
                     [&](const BoundResource& r) { return r.binding == binding.binding; })) {
      throw GpuError("binding " + std::to_string(binding.binding) + " (" + KindName(binding.kind) +
                     ") of the program is not bound");
    }
  }
  vkUpdateDescriptorSets(device(), static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

// Works in three passes: check handles and push constants while counting descriptors, allocate and
// fill one descriptor set per dispatch, then record everything into a single submission. The
// checks finish before recording starts, so an error in the last dispatch means that none of them
// has run.
void ComputeContext::Run(std::span<const Dispatch> dispatches) {
  const std::lock_guard lock(state_->mutex);
  const VkDevice device = state_->device();
  // One pool per run, sized for exactly these sets, gone once the GPU is done with them.
  std::vector<VkDescriptorPoolSize> sizes;
  for (const Dispatch& dispatch : dispatches) {
    const ProgramRecord& program = state_->Find(state_->programs, dispatch.program.id, "program");
    const uint32_t block = program.layout.push_constant_bytes;
    // The size must match exactly; a shorter block would leave some constants undefined. A program
    // without a block needs an empty vector.
    if (dispatch.push_constants.size() != block) {
      throw GpuError("the program's push-constant block has " + std::to_string(block) +
                     " bytes, the dispatch gives " +
                     std::to_string(dispatch.push_constants.size()));
    }
    for (const ProgramBinding& binding : program.layout.bindings) {
      // Adds one entry per descriptor. Types may repeat, since Vulkan adds such entries up: two
      // sampled images and a sampler give three entries of 1.
      sizes.push_back({DescriptorTypeOf(binding.kind), 1});
    }
  }
  VkDescriptorPoolCreateInfo pool_info{};
  pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
  // Counts dispatches without bindings too, so it is an upper bound on the sets actually
  // allocated.
  pool_info.maxSets = static_cast<uint32_t>(std::max<size_t>(dispatches.size(), 1));
  pool_info.poolSizeCount = static_cast<uint32_t>(sizes.size());
  pool_info.pPoolSizes = sizes.data();
  VkDescriptorPool pool = VK_NULL_HANDLE;
  // If no program has bindings, no pool is made and `pool` stays null, which the destroy calls
  // below accept.
  if (!sizes.empty()) {
    Check(vkCreateDescriptorPool(device, &pool_info, nullptr, &pool), "vkCreateDescriptorPool");
  }
  try {
    std::vector<VkDescriptorSet> sets(dispatches.size(), VK_NULL_HANDLE);
    for (size_t i = 0; i < dispatches.size(); ++i) {
      // The first pass has already found this id and the lock is still held, so the lookup cannot
      // fail.
      const ProgramRecord& program = state_->programs.at(dispatches[i].program.id);
      VkDescriptorSetAllocateInfo allocate{};
      allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
      allocate.descriptorPool = pool;
      allocate.descriptorSetCount = 1;
      allocate.pSetLayouts = &program.set_layout;
      // A program without bindings keeps a null set, which the recording below takes as a sign to
      // skip the bind. Resources given to such a program are an error rather than silently
      // ignored.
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
        // Lets each dispatch see what the one before it wrote. The first needs none here because
        // Submit opens with a barrier, so three dispatches record two barriers at this point.
        if (i > 0) {
          FullBarrier(commands);
        }
        vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipeline);
        if (sets[i] != VK_NULL_HANDLE) {
          vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, program.pipeline_layout,
                                  0, 1, &sets[i], 0, nullptr);
        }
        // Vulkan requires a non-zero size for this call, so programs without a block skip it.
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
  // Destroying the pool frees its descriptor sets as well. Submit has waited by now, so the GPU no
  // longer reads them.
  vkDestroyDescriptorPool(device, pool, nullptr);
}

// Frees the Vulkan objects first and erases the entry afterwards, because Find's reference points
// into the table. A handle that was already destroyed is unknown by then, so destroying it twice
// throws.
void ComputeContext::Destroy(Buffer buffer) {
  const std::lock_guard lock(state_->mutex);
  state_->DestroyBuffer(state_->Find(state_->buffers, buffer.id, "buffer"));
  state_->buffers.erase(buffer.id);
}

void ComputeContext::Destroy(Texture texture) {
  const std::lock_guard lock(state_->mutex);
  state_->DestroyTexture(state_->Find(state_->textures, texture.id, "texture"));
  state_->textures.erase(texture.id);
}

void ComputeContext::Destroy(Sampler sampler) {
  const std::lock_guard lock(state_->mutex);
  // The table holds the bare VkSampler, so no record helper is needed.
  vkDestroySampler(state_->device(), state_->Find(state_->samplers, sampler.id, "sampler"),
                   nullptr);
  state_->samplers.erase(sampler.id);
}

void ComputeContext::Destroy(Program program) {
  const std::lock_guard lock(state_->mutex);
  // Invalidates any reference that LayoutOf returned for this program.
  state_->DestroyProgram(state_->Find(state_->programs, program.id, "program"));
  state_->programs.erase(program.id);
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
