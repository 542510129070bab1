// The Vulkan objects under a ComputeContext: instance, validation messenger, physical and logical
// device, the compute queue. Internal to sim/gpu.
#pragma once

#include <vulkan/vulkan.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/gpu/compute.h"

namespace luxara::sim::gpu {

// Throws GpuError naming the call and the VkResult when result is not VK_SUCCESS.
void Check(VkResult result, const char* what);

VkFormat VkFormatOf(Format format);

// Messages of the validation layer; errors are also counted for the whole process.
struct ValidationLog {
  mutable std::mutex mutex;
  std::vector<std::string> errors;
  static std::atomic<size_t> process_errors;
};

struct VulkanDevice {
  VkInstance instance = VK_NULL_HANDLE;
  VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  VkQueue queue = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  std::string name;
  VkPhysicalDeviceMemoryProperties memory{};
  VkPhysicalDeviceLimits limits{};
  bool storage_without_format = false;  // read and write of storage images of any format
  // Heap-allocated so that the messenger's user pointer stays put.
  std::unique_ptr<ValidationLog> validation = std::make_unique<ValidationLog>();

  VulkanDevice() = default;
  VulkanDevice(const VulkanDevice&) = delete;
  VulkanDevice& operator=(const VulkanDevice&) = delete;
  ~VulkanDevice();

  // Index of a memory type allowed by type_bits with all of the wanted properties, trying
  // `preferred` first; throws GpuError if none fits.
  uint32_t MemoryType(uint32_t type_bits, VkMemoryPropertyFlags required,
                      VkMemoryPropertyFlags preferred = 0) const;
};

// Opens instance and device. On failure fills error and returns false, leaving `device` in a
// state its destructor cleans up.
bool OpenVulkanDevice(const OpenOptions& options, VulkanDevice& device, std::string& error);

}  // namespace luxara::sim::gpu
