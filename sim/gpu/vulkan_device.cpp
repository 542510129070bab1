// Opening Vulkan: the loader's own device list first; when it offers no device and nobody chose
// an ICD, lavapipe's manifest explicitly, since some machines install it without registering it.
#include "sim/gpu/vulkan_device.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace luxara::sim::gpu {
namespace {

// Builds the chain of Vulkan objects that compute work runs on: an instance, a physical device
// with a compute queue family, a message callback when validation is on, then a logical device and
// its queue. One VulkanDevice is passed by reference through the steps; each stores its handles
// there and later steps read them, so the order is fixed. The opening steps report failure as
// false plus an error text, while Check and MemoryType throw. The destructor releases whatever was
// filled, in reverse order.
constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";
constexpr const char* kLavapipeManifest = "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json";

// Vulkan may call this from whichever thread made the offending call, hence the lock. `user` is
// the log pointer that MessengerInfo stored.
VKAPI_ATTR VkBool32 VKAPI_CALL OnValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                   void* user) {
  // Warnings are subscribed to as well, but they are dropped here; only errors reach the log and
  // the counter.
  if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
    auto* log = static_cast<ValidationLog*>(user);
    const std::lock_guard lock(log->mutex);
    log->errors.emplace_back(data->pMessage != nullptr ? data->pMessage : "(no message)");
    // The mutex belongs to a single log, so this count across logs has to be atomic by itself.
    ++ValidationLog::process_errors;
  }
  // VK_FALSE lets the call that triggered the message carry on; VK_TRUE would ask the layer to
  // abort it.
  return VK_FALSE;
}

// Serves both the chained messenger of CreateInstance and the lasting one of CreateMessenger, so
// both filter alike and feed one log. The result holds a raw pointer, so the log must outlive the
// instance.
VkDebugUtilsMessengerCreateInfoEXT MessengerInfo(ValidationLog* log) {
  VkDebugUtilsMessengerCreateInfoEXT info{};
  info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  info.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT;
  info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                     VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  info.pfnUserCallback = OnValidationMessage;
  info.pUserData = log;
  return info;
}

bool ValidationLayerInstalled() {
  uint32_t count = 0;
  vkEnumerateInstanceLayerProperties(&count, nullptr);
  std::vector<VkLayerProperties> layers(count);
  vkEnumerateInstanceLayerProperties(&count, layers.data());
  for (const VkLayerProperties& layer : layers) {
    if (std::strcmp(layer.layerName, kValidationLayer) == 0) {
      return true;
    }
  }
  return false;
}

// Everything `info` points to lives on this stack frame, which is enough because Vulkan reads it
// only during the call. Without validation the messenger and features structures stay unlinked and
// pNext remains null.
VkResult CreateInstance(bool validation, VulkanDevice& device) {
  VkApplicationInfo application{};
  application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  application.pApplicationName = "luxara-sim";
  application.apiVersion = VK_API_VERSION_1_1;
  VkInstanceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pApplicationInfo = &application;
  // Chained so that messages of instance creation and destruction are caught too.
  VkDebugUtilsMessengerCreateInfoEXT messenger = MessengerInfo(device.validation.get());
  // The two structures chained below depend on these: the messenger on debug utils, the
  // synchronization check on validation features.
  const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME,
                              VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME};
  const VkValidationFeatureEnableEXT synchronization =
      VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
  VkValidationFeaturesEXT features{};
  features.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
  features.enabledValidationFeatureCount = 1;
  features.pEnabledValidationFeatures = &synchronization;
  if (validation) {
    info.enabledLayerCount = 1;
    info.ppEnabledLayerNames = &kValidationLayer;
    info.enabledExtensionCount = 2;
    info.ppEnabledExtensionNames = extensions;
    info.pNext = &messenger;
    // Hazards between dispatches and transfers are errors too, not just API misuse.
    messenger.pNext = &features;
  }
  return vkCreateInstance(&info, nullptr, &device.instance);
}

std::vector<VkPhysicalDevice> PhysicalDevices(VkInstance instance) {
  uint32_t count = 0;
  // Failure becomes an empty list, which ChoosePhysicalDevice answers with false, so this case
  // takes the same retry path as finding no device.
  if (vkEnumeratePhysicalDevices(instance, &count, nullptr) != VK_SUCCESS) {
    return {};
  }
  std::vector<VkPhysicalDevice> devices(count);
  vkEnumeratePhysicalDevices(instance, &count, devices.data());
  // The second call may return fewer devices than the first announced; trimming keeps null handles
  // out of the list.
  devices.resize(count);
  return devices;
}

// Takes the lowest index whose flags include compute, even if that family also does graphics. With
// families {transfer, graphics|compute} the result is 1. On false, `family` is left untouched.
bool ComputeQueueFamily(VkPhysicalDevice physical, uint32_t& family) {
  uint32_t count = 0;
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
  for (uint32_t i = 0; i < count; ++i) {
    if (families[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
      family = i;
      return true;
    }
  }
  return false;
}

// A hardware GPU first, then anything else with a compute queue (lavapipe is a CPU device).
bool ChoosePhysicalDevice(const std::vector<VkPhysicalDevice>& candidates, VulkanDevice& device) {
  // Two passes over the same list. For {CPU, discrete} the first pass skips the CPU and takes the
  // discrete GPU; for {CPU} alone the first finds nothing and the second takes it. Within a pass
  // the order of the candidates decides.
  for (const bool hardware_only : {true, false}) {
    for (VkPhysicalDevice physical : candidates) {
      VkPhysicalDeviceProperties properties;
      vkGetPhysicalDeviceProperties(physical, &properties);
      const bool hardware = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU ||
                            properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU;
      uint32_t family = 0;
      // Hardware without a compute queue is passed over in both rounds. `device` is written only
      // after this test succeeds, so a false return leaves it unchanged.
      if ((hardware || !hardware_only) && ComputeQueueFamily(physical, family)) {
        device.physical = physical;
        device.queue_family = family;
        device.name = properties.deviceName;
        device.limits = properties.limits;
        return true;
      }
    }
  }
  return false;
}

// Resetting the handle makes a second call harmless, which matters because both the retry loop and
// the destructor end up here.
void DestroyInstance(VulkanDevice& device) {
  if (device.instance != VK_NULL_HANDLE) {
    vkDestroyInstance(device.instance, nullptr);
    device.instance = VK_NULL_HANDLE;
  }
}

// Creates the instance and picks a device, retrying once with lavapipe's manifest.
bool OpenInstanceWithDevice(bool validation, VulkanDevice& device, std::string& error) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    const VkResult created = CreateInstance(validation, device);
    if (created == VK_SUCCESS && ChoosePhysicalDevice(PhysicalDevices(device.instance), device)) {
      return true;
    }
    // A second attempt overwrites this text, so the caller sees the reason of the last failure.
    error = created == VK_SUCCESS ? "no Vulkan device with a compute queue"
                                  : "vkCreateInstance failed (" + std::to_string(created) + ")";
    // The next attempt stores a new handle in device.instance, so the old instance has to go
    // first.
    DestroyInstance(device);
    // Either variable, even set to an empty string, counts as a choice of driver, and falling back
    // would hide that the chosen one failed.
    const bool can_retry = std::getenv("VK_ICD_FILENAMES") == nullptr &&
                           std::getenv("VK_DRIVER_FILES") == nullptr &&
                           std::filesystem::exists(kLavapipeManifest);
    if (attempt > 0 || !can_retry) {
      break;
    }
    // This changes the environment of the whole process and stays set: the next attempt picks it
    // up, and so do later opens, which then no longer retry.
    setenv("VK_ICD_FILENAMES", kLavapipeManifest, 0);
  }
  return false;
}

bool CreateMessenger(VulkanDevice& device, std::string& error) {
  // Extension functions are looked up through the instance. This one is available only because
  // CreateInstance enabled debug utils, so the function runs only when validation is on.
  auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
      vkGetInstanceProcAddr(device.instance, "vkCreateDebugUtilsMessengerEXT"));
  const VkDebugUtilsMessengerCreateInfoEXT info = MessengerInfo(device.validation.get());
  if (create == nullptr ||
      create(device.instance, &info, nullptr, &device.messenger) != VK_SUCCESS) {
    error = "validation requested but its message callback could not be installed";
    return false;
  }
  return true;
}

// Needs device.physical and device.queue_family, which ChoosePhysicalDevice fills.
bool CreateLogicalDevice(VulkanDevice& device, std::string& error) {
  VkPhysicalDeviceFeatures supported;
  vkGetPhysicalDeviceFeatures(device.physical, &supported);
  VkPhysicalDeviceFeatures enabled{};
  // Asking for an unsupported feature makes vkCreateDevice fail, so only reported ones are
  // enabled. Reading and writing count as one ability: a device with just one of them gets
  // neither.
  device.storage_without_format = supported.shaderStorageImageReadWithoutFormat &&
                                  supported.shaderStorageImageWriteWithoutFormat;
  enabled.shaderStorageImageReadWithoutFormat = device.storage_without_format;
  enabled.shaderStorageImageWriteWithoutFormat = device.storage_without_format;
  // Texture reads with a texel offset (SampleLevel(s, uv, lod, offset)) need it.
  enabled.shaderImageGatherExtended = supported.shaderImageGatherExtended;

  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queue{};
  queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
  queue.queueFamilyIndex = device.queue_family;
  queue.queueCount = 1;
  queue.pQueuePriorities = &priority;
  VkDeviceCreateInfo info{};
  info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
  info.queueCreateInfoCount = 1;
  info.pQueueCreateInfos = &queue;
  info.pEnabledFeatures = &enabled;
  const VkResult result = vkCreateDevice(device.physical, &info, nullptr, &device.device);
  if (result != VK_SUCCESS) {
    error = "vkCreateDevice on " + device.name + " failed (" + std::to_string(result) + ")";
    return false;
  }
  // Index 0 is the single queue requested above. It belongs to the logical device and is never
  // destroyed separately.
  vkGetDeviceQueue(device.device, device.queue_family, 0, &device.queue);
  // Kept so that MemoryType can search without asking the driver again.
  vkGetPhysicalDeviceMemoryProperties(device.physical, &device.memory);
  return true;
}

}  // namespace

std::atomic<size_t> ValidationLog::process_errors{0};

void Check(VkResult result, const char* what) {
  // Positive status codes count as failures too: VK_INCOMPLETE, for instance, throws with
  // "VkResult 5".
  if (result != VK_SUCCESS) {
    throw GpuError(std::string(what) + " failed (VkResult " + std::to_string(result) + ")");
  }
}

bool OpenOptions::ValidationRequestedByEnvironment() {
  const char* value = std::getenv("LUXARA_VK_VALIDATION");
  // Unset, empty and exactly "0" mean off. Anything else means on, including "false" and "00".
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

bool OpenVulkanDevice(const OpenOptions& options, VulkanDevice& device, std::string& error) {
  // Asking for an absent layer would fail inside vkCreateInstance with just a result code, and
  // would set off the pointless lavapipe retry.
  if (options.validation && !ValidationLayerInstalled()) {
    error = std::string("validation requested but ") + kValidationLayer + " is not installed";
    return false;
  }
  // Short-circuiting stops at the first failure and keeps its error text. The messenger comes
  // before the logical device so that messages about creating the latter are caught.
  return OpenInstanceWithDevice(options.validation, device, error) &&
         (!options.validation || CreateMessenger(device, error)) &&
         CreateLogicalDevice(device, error);
}

uint32_t VulkanDevice::MemoryType(uint32_t type_bits, VkMemoryPropertyFlags required,
                                  VkMemoryPropertyFlags preferred) const {
  // Bit i of type_bits stands for memory type i. With type_bits 0b110, type 1 having only the
  // required flags and type 2 also the preferred ones, the first pass returns 2; if type 2 lacked
  // them, the second pass would return 1.
  for (const VkMemoryPropertyFlags wanted : {required | preferred, required}) {
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
      if ((type_bits & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
        return i;
      }
    }
  }
  throw GpuError("no memory type with the properties " + std::to_string(required));
}

VulkanDevice::~VulkanDevice() {
  if (device != VK_NULL_HANDLE) {
    // A device must not be destroyed while its queue still has work running.
    vkDeviceWaitIdle(device);
    vkDestroyDevice(device, nullptr);
  }
  if (messenger != VK_NULL_HANDLE) {
    // The messenger is a child of the instance, so it has to go while the instance still exists.
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    destroy(instance, messenger, nullptr);
  }
  // The log is a member, destroyed only after this body ends, so messages about destroying the
  // instance still have somewhere to go.
  DestroyInstance(*this);
}

}  // namespace luxara::sim::gpu
