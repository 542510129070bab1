// A device of a chosen API whose buffers are plain memory: it creates, maps and destroys
// buffers, can be told to fail creation or mapping, and remembers what was asked of it.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "host/api.h"
#include "sim/device/unsimulated.h"

namespace luxara::testing {

// Tests read the public lists directly and clear them to count later calls only. The failure flags
// are read at each call, so they can be switched in the middle of a test.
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
  bool create_pipeline_layout(uint32_t param_count,
                              const reshade::api::pipeline_layout_param* params,
                              reshade::api::pipeline_layout* out_layout) override;
  bool create_pipeline(reshade::api::pipeline_layout layout, uint32_t subobject_count,
                       const reshade::api::pipeline_subobject* subobjects,
                       reshade::api::pipeline* out_pipeline) override;
  void destroy_pipeline(reshade::api::pipeline pipeline) override;

  // Makes create_resource return false with handle 0; the attempt still shows up in the created
  // list.
  bool fail_create = false;
  bool fail_layout_creation = false;
  // The parameters of every layout asked for.
  std::vector<std::vector<reshade::api::pipeline_layout_param>> created_layouts;
  std::vector<reshade::api::pipeline> created_pipelines;
  // Affects later mappings only. Bytes already written stay readable through Contents.
  bool fail_map = false;

  struct Created {
    reshade::api::resource_desc desc;
    reshade::api::resource_usage initial_state;
    // Tells a buffer filled by its creation call from one filled through a mapping; the data
    // itself is not kept.
    bool had_initial_data;
  };
  std::vector<Created> created;
  // Handles in the order of the calls, so a buffer released twice appears twice.
  std::vector<uint64_t> destroyed;
  struct Mapping {
    uint64_t buffer;
    uint64_t offset;
    // The size as it was asked for, not cut to the buffer, also when the mapping was refused.
    uint64_t size;
    reshade::api::map_access access;
  };
  std::vector<Mapping> mappings;
  // A bare count: the handle passed to the unmap call is not looked at.
  int unmaps = 0;

  // The bytes of a live buffer.
  const std::vector<uint8_t>& Contents(reshade::api::resource buffer) const {
    // Throws std::out_of_range for a buffer that was destroyed or never created. The reference
    // holds until the buffer is destroyed.
    return buffers_.at(buffer.handle);
  }

 private:
  reshade::api::device_api api_;
  // Starts above 0 because handle 0 means no resource. Every kind of object shares the counter, so
  // no handle is given out twice.
  uint64_t next_handle_ = 0x1000;
  // Entries of a std::map stay where they are when others come and go, so a mapped pointer
  // survives the creation or destruction of other buffers.
  std::map<uint64_t, std::vector<uint8_t>> buffers_;
};

// Just enough of a command list for the buffer providers, which are called with one: it names the
// device it belongs to.
class FakeCommandList final : public sim::UnsimulatedCommandList {
 public:
  explicit FakeCommandList(reshade::api::device* device) : device_(device) {}
  reshade::api::device* get_device() override { return device_; }

 private:
  reshade::api::device* device_;
};

// A command list that records the commands the injection issues on it, in order.
class RecordingCommandList final : public sim::UnsimulatedCommandList {
 public:
  explicit RecordingCommandList(reshade::api::device* device) : device_(device) {}
  reshade::api::device* get_device() override { return device_; }

  void bind_pipeline(reshade::api::pipeline_stage stages,
                     reshade::api::pipeline pipeline) override {
    calls.push_back("bind_pipeline");
    bound.push_back({stages, pipeline});
  }
  void push_constants(reshade::api::shader_stage stages, reshade::api::pipeline_layout layout,
                      uint32_t layout_param, uint32_t first, uint32_t count,
                      const void* values) override {
    calls.push_back("push_constants");
    // The values come untyped and are always read as floats, with count as the number of floats.
    // They are copied because the caller's pointer need not outlive the call.
    const auto* floats = static_cast<const float*>(values);
    pushes.push_back({stages, layout, layout_param, first, {floats, floats + count}});
  }
  void push_descriptors(reshade::api::shader_stage stages, reshade::api::pipeline_layout layout,
                        uint32_t layout_param,
                        const reshade::api::descriptor_table_update& update) override {
    calls.push_back("push_descriptors");
    DescriptorPush push{stages, layout, layout_param, update.binding, update.type, {}};
    // What the descriptors pointer leads to depends on the type, and only constant buffers are
    // read as buffer ranges. For other types the push is recorded with an empty list.
    if (update.type == reshade::api::descriptor_type::constant_buffer) {
      const auto* ranges = static_cast<const reshade::api::buffer_range*>(update.descriptors);
      push.buffers.assign(ranges, ranges + update.count);
    }
    descriptor_pushes.push_back(push);
  }
  void bind_descriptor_tables(reshade::api::shader_stage, reshade::api::pipeline_layout, uint32_t,
                              uint32_t, const reshade::api::descriptor_table*) override {
    // Only the name is kept here, as for dispatch and draw, so tests can check that and when it
    // happened but not its arguments.
    calls.push_back("bind_descriptor_tables");
  }
  void dispatch(uint32_t, uint32_t, uint32_t) override { calls.push_back("dispatch"); }
  void draw(uint32_t, uint32_t, uint32_t, uint32_t) override { calls.push_back("draw"); }

  struct Bind {
    reshade::api::pipeline_stage stages;
    reshade::api::pipeline pipeline;
  };
  struct Push {
    reshade::api::shader_stage stages;
    reshade::api::pipeline_layout layout;
    uint32_t param;
    uint32_t first;
    std::vector<float> values;
  };
  struct DescriptorPush {
    reshade::api::shader_stage stages;
    reshade::api::pipeline_layout layout;
    uint32_t param;
    uint32_t binding;
    reshade::api::descriptor_type type;
    std::vector<reshade::api::buffer_range> buffers;  // constant buffers only
  };
  // The order across all kinds of command is found only here; the other lists hold the details of
  // one kind each. The n-th "push_constants" entry belongs to pushes[n], for example. The entries
  // are C strings, so compare their text, not the pointers.
  std::vector<const char*> calls;
  std::vector<Bind> bound;
  std::vector<Push> pushes;
  std::vector<DescriptorPush> descriptor_pushes;

 private:
  reshade::api::device* device_;
};

}  // namespace luxara::testing
