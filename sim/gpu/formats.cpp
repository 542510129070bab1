// The texture formats the GPU programs and the simulated game use, as D3D12 names them.
#include "sim/gpu/vulkan_device.h"

namespace luxara::sim::gpu {

uint32_t BytesPerTexel(Format format) {
  switch (format) {
    case Format::kR32G32B32A32Float:
      return 16;
    case Format::kR16G16B16A16Float:
      return 8;
    case Format::kR8G8B8A8Unorm:
    case Format::kR10G10B10A2Unorm:
    case Format::kR32Float:
      return 4;
  }
  throw GpuError("unknown texture format");
}

VkFormat VkFormatOf(Format format) {
  switch (format) {
    case Format::kR32G32B32A32Float:
      return VK_FORMAT_R32G32B32A32_SFLOAT;
    case Format::kR16G16B16A16Float:
      return VK_FORMAT_R16G16B16A16_SFLOAT;
    case Format::kR8G8B8A8Unorm:
      return VK_FORMAT_R8G8B8A8_UNORM;
    case Format::kR10G10B10A2Unorm:
      // D3D's R10G10B10A2 has red in the low bits, which is Vulkan's A2B10G10R10 pack.
      return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    case Format::kR32Float:
      return VK_FORMAT_R32_SFLOAT;
  }
  throw GpuError("unknown texture format");
}

}  // namespace luxara::sim::gpu
