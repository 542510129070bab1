// The device handlers of the constant-injection module: a ShaderDeviceData for every device the
// host creates, with what the layout planning and the per-draw injection need from it.
#pragma once

#include "host/api.h"

namespace luxara::mods::shader {

// init_device: attaches the device's record (register and space of the block, extra descriptor
// tables, constant buffers).
void OnInitDevice(reshade::api::device* device);

// destroy_device: destroys the device's buffers and frees its record.
void OnDestroyDevice(reshade::api::device* device);

// At detach, once no handler of the module runs any more: takes the record back from every
// device that still carries one (its buffers destroyed, its private data cleared).
void ReleaseDeviceRecords();

}  // namespace luxara::mods::shader
