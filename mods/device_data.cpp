/*
 * Keeps a device's record under a private-data key particular to this copy of the module, and
 * finds a shader's resource list on a device from the shader's position in the module's record
 * array. Attach, get and detach share that key, and none of them creates or frees the record.
 */
#include "mods/device_data.h"

#include <cstring>

#include "mods/shader_state.h"

namespace luxara::mods::shader {

namespace {

reshade::api::guid KeyOfThisCopy() {
  reshade::api::guid key = kDeviceDataKey;
  const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&module_state));
  uint64_t tail = 0;
  // data4 is a byte array, so memcpy moves its eight bytes in and out without an unaligned or
  // type-punned access.
  std::memcpy(&tail, key.data4, sizeof(tail));
  tail ^= address;
  std::memcpy(key.data4, &tail, sizeof(tail));
  return key;
}

const reshade::api::guid device_data_key = KeyOfThisCopy();

}  // namespace

ShaderDeviceData* GetShaderDeviceData(const reshade::api::device* device) {
  return reinterpret_cast<ShaderDeviceData*>(device->private_data(device_data_key));
}

void AttachShaderDeviceData(reshade::api::device* device, ShaderDeviceData* data) {
  device->store_private_data(device_data_key, reinterpret_cast<uint64_t>(data));
}

ShaderDeviceData* DetachShaderDeviceData(reshade::api::device* device) {
  ShaderDeviceData* data = GetShaderDeviceData(device);
  device->store_private_data(device_data_key, 0);
  return data;
}

std::span<const ShaderResourceBinding> DeclaredResources(const ShaderDeviceData* data,
                                                         const CustomShader& shader) {
  if (data == nullptr) {
    return {};
  }
  // By position among the module's records; a record from elsewhere declares nothing here.
  const auto first = reinterpret_cast<uintptr_t>(State().custom_shaders.data());
  // Unsigned: a shader below first wraps to a huge offset, hence the separate address comparison.
  // A shader at first + 2 * sizeof(CustomShader) gives index 2.
  const auto offset = reinterpret_cast<uintptr_t>(&shader) - first;
  const size_t index = offset / sizeof(CustomShader);
  if (reinterpret_cast<uintptr_t>(&shader) < first || offset % sizeof(CustomShader) != 0 ||
      index >= data->declared_resources.size()) {
    return {};
  }
  return data->declared_resources[index];
}

}  // namespace luxara::mods::shader
