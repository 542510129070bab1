// The GPU buffers of a device: one shared constants buffer holding, side by side in 256-byte
// slots, every constant buffer that custom shaders declare with a data source, and on D3D12 the
// block itself as a constant buffer when it is delivered that way. Each declared resource of the
// device's lists (ShaderDeviceData::declared_resources) gets a provider that the per-draw
// injection asks for the range to bind.
#pragma once

#include <cstdint>

#include "host/api.h"
#include "mods/custom_shader.h"
#include "mods/device_data.h"

namespace luxara::mods::shader {

// D3D12 binds constant buffers at 256-byte boundaries, so every slot is a multiple of that.
inline constexpr uint64_t kConstantBufferAlignment = 256;

// Bytes of a slot for `values` 32-bit values.
uint64_t ConstantSlotSize(uint64_t values);

// Gives every declared constant buffer of the device's lists with a data source (and no provider
// yet) a slot in one new buffer of the device, fills the slots with the sources' current values
// and hands each resource its provider. Failures are logged and leave the buffer absent.
void CreateSharedConstantsBuffer(reshade::api::device* device, ShaderDeviceData& data);

// D3D12 with constant-buffer delivery: a buffer holding the block, and a declared constant buffer
// at the block's register in every list of the device that has none there. Nothing otherwise.
void CreateRootConstantsBuffer(reshade::api::device* device, ShaderDeviceData& data);

// Copies the block's current values into the device's root-signature constants buffer, under the
// device's buffer lock. Without the buffer, or when it cannot be mapped, nothing happens.
void RefreshRootConstantsBuffer(reshade::api::device* device, ShaderDeviceData& data);

}  // namespace luxara::mods::shader
