#include "mods/device_events.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "host/binding.h"
#include "mods/device_buffers.h"
#include "mods/device_data.h"
#include "mods/device_descriptors.h"
#include "mods/shader_log.h"
#include "mods/shader_state.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::device_api;

// Register space and layout cloning are D3D12 and Vulkan notions.
bool HasRegisterSpaces(device_api api) {
  return api == device_api::d3d12 || api == device_api::vulkan;
}

// Every device that carries a record of this copy, with that record. The records hold code of
// this copy (the providers, the buffer lock's deleter), so the detach must take them all back:
// a device outliving the add-on would otherwise hand them to whatever copy is loaded next.
struct AttachedRecords {
  std::mutex mutex;
  std::vector<std::pair<reshade::api::device*, ShaderDeviceData*>> records;
};
AttachedRecords attached_records;

void Remember(reshade::api::device* device, ShaderDeviceData* data) {
  std::lock_guard hold(attached_records.mutex);
  attached_records.records.emplace_back(device, data);
}

// Forgets the record this copy attached to `device` and returns it, or null.
ShaderDeviceData* Forget(reshade::api::device* device) {
  std::lock_guard hold(attached_records.mutex);
  auto& records = attached_records.records;
  const auto found = std::find_if(records.begin(), records.end(),
                                  [&](const auto& entry) { return entry.first == device; });
  if (found == records.end()) {
    return nullptr;
  }
  ShaderDeviceData* data = found->second;
  records.erase(found);
  return data;
}

std::vector<std::vector<ShaderResourceBinding>> DeclaredResourceLists() {
  std::vector<std::vector<ShaderResourceBinding>> lists;
  for (const CustomShader& shader : State().custom_shaders) {
    lists.push_back(shader.resources);
  }
  return lists;
}

// Destroys the record's buffers on its device and frees it.
void ReleaseRecord(reshade::api::device* device, ShaderDeviceData* data) {
  {
    // Providers copied out of the record must not touch the buffers from now on.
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

}  // namespace

void OnInitDevice(reshade::api::device* device) {
  Log(host::kLogInfo, "mods::shader::OnInitDevice(", AddressDecimal(device) + ")");
  const Options& options = ModuleOptions();
  auto* data = new ShaderDeviceData();
  data->declared_resources = DeclaredResourceLists();
  AttachShaderDeviceData(device, data);
  Remember(device, data);
  data->expected_cbuffer_index = static_cast<int32_t>(options.expected_cbuffer_index);
  const device_api api = device->get_api();

  CreateSharedConstantsBuffer(device, *data);
  CreateRootConstantsBuffer(device, *data);
  if (api == device_api::vulkan) {
    if (!BuildVulkanDescriptorSets(*data)) {
      return;
    }
  } else {
    BuildDescriptorRanges(*data);
  }
  if (HasRegisterSpaces(api)) {
    data->clone_layouts = options.clone_layouts;
    data->injection_space = options.injection_space;
  }
}

void OnDestroyDevice(reshade::api::device* device) {
  Log(host::kLogInfo, "mods::shader::OnDestroyDevice(", AddressDecimal(device) + ")");
  if (ShaderDeviceData* data = Forget(device)) {
    DetachShaderDeviceData(device);
    ReleaseRecord(device, data);
  }
}

void ReleaseDeviceRecords() {
  std::vector<std::pair<reshade::api::device*, ShaderDeviceData*>> records;
  {
    std::lock_guard hold(attached_records.mutex);
    records.swap(attached_records.records);
  }
  for (const auto& [device, data] : records) {
    DetachShaderDeviceData(device);
    ReleaseRecord(device, data);
  }
}

}  // namespace luxara::mods::shader
