#include "mods/device_events.h"

#include "host/binding.h"
#include "mods/device_buffers.h"
#include "mods/device_data.h"
#include "mods/device_descriptors.h"
#include "mods/shader_log.h"
#include "mods/shader_options.h"
#include "mods/shader_state.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::device_api;

// Register space and layout cloning are D3D12 and Vulkan notions.
bool HasRegisterSpaces(device_api api) {
  return api == device_api::d3d12 || api == device_api::vulkan;
}

}  // namespace

void OnInitDevice(reshade::api::device* device) {
  Log(host::kLogInfo, "mods::shader::OnInitDevice(", AddressDecimal(device) + ")");
  const Options& options = ModuleOptions();
  auto* data = new ShaderDeviceData();
  AttachShaderDeviceData(device, data);
  data->expected_cbuffer_index = static_cast<int32_t>(options.expected_cbuffer_index);
  const device_api api = device->get_api();
  std::vector<CustomShader>& shaders = State().custom_shaders;

  CreateSharedConstantsBuffer(device, *data, shaders);
  CreateRootConstantsBuffer(device, *data, shaders);
  if (api == device_api::vulkan) {
    if (!BuildVulkanDescriptorSets(*data, shaders)) {
      return;
    }
  } else {
    BuildDescriptorRanges(*data, shaders);
  }
  if (HasRegisterSpaces(api)) {
    data->clone_layouts = options.clone_layouts;
    data->injection_space = options.injection_space;
  }
}

void OnDestroyDevice(reshade::api::device* device) {
  Log(host::kLogInfo, "mods::shader::OnDestroyDevice(", AddressDecimal(device) + ")");
  ShaderDeviceData* data = DetachShaderDeviceData(device);
  if (data == nullptr) {
    return;
  }
  {
    // Providers still held by custom shaders must not touch the buffers from now on.
    platform::ExclusiveLock hold(data->buffer_lock->lock);
    data->buffer_lock->released = true;
  }
  if (data->shared_constants_buffer.handle != 0) {
    device->destroy_resource(data->shared_constants_buffer);
  }
  if (data->root_constants_buffer.buffer.handle != 0) {
    device->destroy_resource(data->root_constants_buffer.buffer);
  }
  delete data;
}

}  // namespace luxara::mods::shader
