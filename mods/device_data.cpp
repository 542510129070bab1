#include "mods/device_data.h"

namespace luxara::mods::shader {

ShaderDeviceData* GetShaderDeviceData(const reshade::api::device* device) {
  return reinterpret_cast<ShaderDeviceData*>(device->private_data(kDeviceDataKey));
}

void AttachShaderDeviceData(reshade::api::device* device, ShaderDeviceData* data) {
  device->store_private_data(kDeviceDataKey, reinterpret_cast<uint64_t>(data));
}

ShaderDeviceData* DetachShaderDeviceData(reshade::api::device* device) {
  ShaderDeviceData* data = GetShaderDeviceData(device);
  device->store_private_data(kDeviceDataKey, 0);
  return data;
}

}  // namespace luxara::mods::shader
