/*
 * Backs a device with plain memory: creating a buffer stores a byte vector under a fresh handle,
 * mapping hands out a pointer into it, and destroying erases it, after which mapping that handle
 * fails. Calls that can be made to fail record the request before they look at the flag, so tests
 * see refused requests too. Layouts and pipelines draw handles from the same counter but have no
 * memory behind them.
 */
#include "tests/unit/injection/fake_device.h"

namespace luxara::testing {

bool FakeDevice::create_resource(const reshade::api::resource_desc& desc,
                                 const reshade::api::subresource_data* initial_data,
                                 reshade::api::resource_usage initial_state,
                                 reshade::api::resource* out, void** /*shared_handle*/) {
  created.push_back({desc, initial_state, initial_data != nullptr});
  if (fail_create || desc.type != reshade::api::resource_type::buffer) {
    *out = {0};
    return false;
  }
  *out = {next_handle_++};
  // Filled with a non-zero byte so that memory nobody wrote does not pass for zeros.
  buffers_[out->handle].assign(desc.buffer.size, 0xCD);
  return true;
}

void FakeDevice::destroy_resource(reshade::api::resource resource) {
  destroyed.push_back(resource.handle);
  buffers_.erase(resource.handle);
}

bool FakeDevice::map_buffer_region(reshade::api::resource resource, uint64_t offset, uint64_t size,
                                   reshade::api::map_access access, void** out_data) {
  mappings.push_back({resource.handle, offset, size, access});
  const auto buffer = buffers_.find(resource.handle);
  // A size of all ones means the rest of the buffer, so only the offset is checked then. Otherwise
  // the end must fit: 256 + 280 = 536 in a buffer of 768.
  const uint64_t end = size == ~uint64_t{0} ? offset : offset + size;
  if (fail_map || buffer == buffers_.end() || end > buffer->second.size()) {
    *out_data = nullptr;
    return false;
  }
  *out_data = buffer->second.data() + offset;
  return true;
}

void FakeDevice::unmap_buffer_region(reshade::api::resource /*resource*/) {
  ++unmaps;
}

bool FakeDevice::create_pipeline_layout(uint32_t param_count,
                                        const reshade::api::pipeline_layout_param* params,
                                        reshade::api::pipeline_layout* out_layout) {
  created_layouts.emplace_back(params, params + param_count);
  if (fail_layout_creation) {
    *out_layout = {0};
    return false;
  }
  *out_layout = {next_handle_++};
  return true;
}

bool FakeDevice::create_pipeline(reshade::api::pipeline_layout, uint32_t,
                                 const reshade::api::pipeline_subobject*,
                                 reshade::api::pipeline* out_pipeline) {
  *out_pipeline = {next_handle_++};
  created_pipelines.push_back(*out_pipeline);
  return true;
}

void FakeDevice::destroy_pipeline(reshade::api::pipeline) {}

}  // namespace luxara::testing
