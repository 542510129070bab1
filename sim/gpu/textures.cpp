// Textures of the compute core: 2D and 3D images that live in VK_IMAGE_LAYOUT_GENERAL from
// creation on, so one view serves sampled reads, storage writes and transfers alike.
#include <cstring>

#include "sim/gpu/context_state.h"

namespace luxara::sim::gpu {

// Creates, fills, reads back, copies and destroys images that callers know by id. Each public
// method takes the state's mutex, finds its records by id and passes any GPU work to Submit as a
// lambda that records commands. Upload and Readback go through a temporary host-visible buffer,
// since the images use optimal tiling. DestroyTexture takes no lock itself, and serves both the
// public Destroy and the cleanup of a half-built texture; it releases the view before its image
// and the image before its memory.
void ComputeContext::State::DestroyTexture(const TextureRecord& record) {
  vkDestroyImageView(device(), record.view, nullptr);
  vkDestroyImage(device(), record.image, nullptr);
  vkFreeMemory(device(), record.memory, nullptr);
}

Texture ComputeContext::CreateTexture(const TextureDesc& desc) {
  const Extent& extent = desc.extent;
  // A 2D texture must have depth 1: 4 x 4 x 2 is accepted as 3D but refused as 2D. Refusing here
  // comes before any Vulkan object exists, so nothing needs undoing.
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
  // Not every format can be a storage image. The answer is kept in the record and decides below
  // whether storage usage is requested, because Vulkan does not allow that usage for a format
  // without the feature.
  record.storage = properties.optimalTilingFeatures & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;

  VkImageCreateInfo info{};

  info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
  info.imageType = desc.dimension == TextureDimension::k3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {extent.width, extent.height, extent.depth};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
               VK_IMAGE_USAGE_TRANSFER_DST_BIT | (record.storage ? VK_IMAGE_USAGE_STORAGE_BIT : 0);
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  const VkDevice device = state_->device();
  // Handles go straight into the record as they are created, so whichever step throws, the handler
  // can release what exists so far.
  try {
    Check(vkCreateImage(device, &info, nullptr, &record.image), "vkCreateImage");
    VkMemoryRequirements requirements;
    vkGetImageMemoryRequirements(device, record.image, &requirements);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    // Device-local memory is a preference, not a requirement: with 0 as the required flags, any
    // type the image allows will do.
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
      barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
      // The source access mask stays zero because a new image has no earlier writes to wait for.
      // The destination mask makes the clear below wait for the layout change.
      barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
      // Matches the initialLayout given at creation; the old contents may be discarded.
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
    // May run with only some handles set. Vulkan's destroy and free calls ignore null handles, so
    // this relies on unset ones being null.
    state_->DestroyTexture(record);
    throw;
  }
  // The id is taken only once the texture is complete, so a failed creation uses up no id and
  // leaves no entry.
  const uint32_t id = state_->next_id++;
  state_->textures.emplace(id, record);
  return Texture{id};
}

TextureDesc ComputeContext::DescOf(Texture texture) const {
  const std::lock_guard lock(state_->mutex);
  // The description is copied out before the lock is released, so the caller's copy outlives the
  // texture.
  return state_->Find(state_->textures, texture.id, "texture").desc;
}

// Replaces the contents of the whole texture; partial uploads are refused. The size must match
// exactly: 8 texels of 4 bytes take 32 bytes, and 31 or 33 throw before a staging buffer is made.
void ComputeContext::Upload(Texture texture, std::span<const std::byte> texels) {
  const std::lock_guard lock(state_->mutex);
  const TextureRecord& record = state_->Find(state_->textures, texture.id, "texture");
  const size_t size = TexelCount(record.desc.extent) * BytesPerTexel(record.desc.format);
  if (texels.size() != size) {
    throw GpuError("texture upload of " + std::to_string(texels.size()) +
                   " bytes, the texture has " + std::to_string(size));
  }
  const BufferRecord staging = state_->CreateHostBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
  std::memcpy(staging.mapped, texels.data(), size);
  try {
    state_->Submit([&](VkCommandBuffer commands) {
      // A row length and image height of zero mean tightly packed texels, which is why the size
      // check leaves no room for row padding.
      VkBufferImageCopy region{};
      region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      const Extent& extent = record.desc.extent;
      region.imageExtent = {extent.width, extent.height, extent.depth};
      vkCmdCopyBufferToImage(commands, staging.buffer, record.image, VK_IMAGE_LAYOUT_GENERAL, 1,
                             &region);
    });
  } catch (...) {
    // The staging buffer is released by hand on both paths, here and after the try block.
    state_->DestroyBuffer(staging);
    throw;
  }
  state_->DestroyBuffer(staging);
}

// Mirrors Upload: the image is copied into a staging buffer, then into a vector in the same
// tightly packed layout.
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
    // Reads the mapping right after Submit, so it relies on the copy having finished by then. It
    // stays inside the try so that a failed vector allocation also releases the staging buffer.
    texels.assign(staging.mapped, staging.mapped + size);
  } catch (...) {
    state_->DestroyBuffer(staging);
    throw;
  }
  state_->DestroyBuffer(staging);
  return texels;
}

void ComputeContext::Copy(Texture source, Texture dest) {
  const std::lock_guard lock(state_->mutex);
  const TextureRecord& from = state_->Find(state_->textures, source.id, "texture");
  const TextureRecord& to = state_->Find(state_->textures, dest.id, "texture");
  const Extent& a = from.desc.extent;
  const Extent& b = to.desc.extent;
  // Format, dimension and all three extents must agree, since the copy covers the whole image
  // without scaling or conversion. Copying a texture onto itself is refused too, as source and
  // destination regions would overlap.
  if (from.desc.format != to.desc.format || from.desc.dimension != to.desc.dimension ||
      a.width != b.width || a.height != b.height || a.depth != b.depth || source.id == dest.id) {
    throw GpuError("texture copy between textures of different descriptions");
  }
  state_->Submit([&](VkCommandBuffer commands) {
    VkImageCopy region{};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = region.srcSubresource;
    region.extent = {a.width, a.height, a.depth};
    vkCmdCopyImage(commands, from.image, VK_IMAGE_LAYOUT_GENERAL, to.image, VK_IMAGE_LAYOUT_GENERAL,
                   1, &region);
  });
}

void ComputeContext::Destroy(Texture texture) {
  const std::lock_guard lock(state_->mutex);
  // The Vulkan objects go first: erasing the entry beforehand would lose the handles needed to
  // release them.
  state_->DestroyTexture(state_->Find(state_->textures, texture.id, "texture"));
  state_->textures.erase(texture.id);
}

}  // namespace luxara::sim::gpu
