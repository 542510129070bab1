// The constant-injection module's record of one device, kept as the device's private data from
// init_device to destroy_device (or to the module's detach, which takes back every record it
// still has out): where the block must sit, the extra descriptor tables for resources that custom
// shaders declare, the resources each custom shader declares on this device, and the device's
// constant buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/api.h"
#include "mods/custom_shader.h"
#include "platform/platform.h"

namespace luxara::mods::shader {

// The private-data key of the record: {018E7B9C-23FD-7863-BAF8-A8DAD2A6DB9D}, with the address of
// this copy of the module folded into its last eight bytes. Every add-on of this framework
// registers its own init_device handler, so two of them in one process each attach a record to
// the same device: under one shared key the second would overwrite the first's, and the first
// would read the second's register and resources.
inline constexpr reshade::api::guid kDeviceDataKey = {
    0x018E7B9C, 0x23FD, 0x7863, {0xBA, 0xF8, 0xA8, 0xDA, 0xD2, 0xA6, 0xDB, 0x9D}};

// Serialises the writers and readers of a device's constant buffers. Buffer providers share it,
// so it outlives the device; once the device is gone `released` tells them that its buffers no
// longer exist.
struct DeviceBufferLock {
  platform::RwLock lock;
  bool released = false;
};

// An empty range: what a provider returns when it has nothing to bind.
inline constexpr reshade::api::buffer_range kNoBufferRange = {{0}, 0, ~uint64_t{0}};

struct ShaderDeviceData {
  bool clone_layouts = false;  // D3D12 and Vulkan only
  int32_t expected_cbuffer_index = -1;
  uint32_t injection_space = 0;  // D3D12 and Vulkan only
  // One range list per extra descriptor table (D3D) or descriptor set (Vulkan).
  std::vector<std::vector<reshade::api::descriptor_range>> descriptor_tables;
  // The parameters that describe those tables; they point into descriptor_tables.
  std::vector<reshade::api::pipeline_layout_param> descriptor_params;
  // The contents of every constant buffer custom shaders declare with a data source.
  reshade::api::resource shared_constants_buffer{0};
  // The block as a constant buffer, when D3D12 delivers it that way.
  reshade::api::buffer_range root_constants_buffer = kNoBufferRange;
  std::shared_ptr<DeviceBufferLock> buffer_lock = std::make_shared<DeviceBufferLock>();
  // Per custom shader of the module, in its order: the resources it declares, as this device
  // binds them (its constant buffers with this device's providers, and on D3D12 with constant
  // buffer delivery the block's own). The module's records are shared by every device and read
  // by their recording threads, so a device never writes into them.
  std::vector<std::vector<ShaderResourceBinding>> declared_resources;
};

// The record attached to `device`, or null when it has none.
ShaderDeviceData* GetShaderDeviceData(const reshade::api::device* device);
void AttachShaderDeviceData(reshade::api::device* device, ShaderDeviceData* data);
// Forgets the record of `device` and returns it, or null.
ShaderDeviceData* DetachShaderDeviceData(reshade::api::device* device);

// What `shader`, one of the module's records, declares on the device of `data`; empty without a
// record.
std::span<const ShaderResourceBinding> DeclaredResources(const ShaderDeviceData* data,
                                                         const CustomShader& shader);

}  // namespace luxara::mods::shader
