// A device of a chosen API whose buffers are plain memory: it creates, maps and destroys
// buffers, can be told to fail creation or mapping, and remembers what was asked of it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/api.h"
#include "sim/device/unsimulated.h"

namespace luxara::testing {

class FakeDevice final : public sim::UnsimulatedDevice {
 public:
  explicit FakeDevice(reshade::api::device_api api) : api_(api) {}

  reshade::api::device_api get_api() const override { return api_; }

  bool create_resource(const reshade::api::resource_desc& desc,
                       const reshade::api::subresource_data* initial_data,
                       reshade::api::resource_usage initial_state, reshade::api::resource* out,
                       void** shared_handle) override;
  void destroy_resource(reshade::api::resource resource) override;
  bool map_buffer_region(reshade::api::resource resource, uint64_t offset, uint64_t size,
                         reshade::api::map_access access, void** out_data) override;
  void unmap_buffer_region(reshade::api::resource resource) override;

  bool fail_create = false;
  bool fail_map = false;

  struct Created {
    reshade::api::resource_desc desc;
    reshade::api::resource_usage initial_state;
    bool had_initial_data;
  };
  std::vector<Created> created;
  std::vector<uint64_t> destroyed;
  struct Mapping {
    uint64_t buffer;
    uint64_t offset;
    uint64_t size;
    reshade::api::map_access access;
  };
  std::vector<Mapping> mappings;
  int unmaps = 0;

  // The bytes of a live buffer.
  const std::vector<uint8_t>& Contents(reshade::api::resource buffer) const {
    return buffers_.at(buffer.handle);
  }

 private:
  reshade::api::device_api api_;
  uint64_t next_handle_ = 0x1000;
  std::map<uint64_t, std::vector<uint8_t>> buffers_;
};

class FakeCommandList final : public sim::UnsimulatedCommandList {
 public:
  explicit FakeCommandList(reshade::api::device* device) : device_(device) {}
  reshade::api::device* get_device() override { return device_; }

 private:
  reshade::api::device* device_;
};

}  // namespace luxara::testing
