// Fakes of the host objects the trackers talk to: a device that creates and destroys pipelines
// and descriptor tables with numbered handles, and a command list that records what the
// trackers issued on it. Everything else answers as the unsimulated objects do.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "host/api.h"
#include "sim/device/unsimulated.h"

namespace luxara::testing {

namespace api = reshade::api;

class FakeDevice final : public sim::UnsimulatedDevice {
 public:
  explicit FakeDevice(api::device_api api = api::device_api::d3d12) : api_(api) {}

  api::device_api get_api() const override { return api_; }

  bool create_pipeline(api::pipeline_layout layout, uint32_t count,
                       const api::pipeline_subobject* subobjects,
                       api::pipeline* out_pipeline) override;
  void destroy_pipeline(api::pipeline pipeline) override;
  bool allocate_descriptor_tables(uint32_t count, api::pipeline_layout layout, uint32_t param,
                                  api::descriptor_table* out_tables) override;
  void free_descriptor_tables(uint32_t count, const api::descriptor_table* tables) override;
  void get_descriptor_heap_offset(api::descriptor_table table, uint32_t binding,
                                  uint32_t array_offset, api::descriptor_heap* out_heap,
                                  uint32_t* out_offset) const override;

  struct CreatedPipeline {
    api::pipeline_layout layout;
    api::pipeline pipeline;
    // The bytecode of each shader subobject, as it was handed over.
    std::vector<std::vector<uint8_t>> shaders;
    std::vector<const char*> entry_points;
  };
  std::vector<CreatedPipeline> Created() const;
  std::vector<api::pipeline> Destroyed() const;
  std::vector<api::descriptor_table> FreedTables() const;

  bool fail_pipeline_creation = false;

 private:
  api::device_api api_;
  mutable std::mutex mutex_;
  std::vector<CreatedPipeline> created_;
  std::vector<api::pipeline> destroyed_;
  std::vector<api::descriptor_table> freed_tables_;
  uint64_t next_handle_ = 0x90000000;
};

class FakeCommandList final : public sim::UnsimulatedCommandList {
 public:
  explicit FakeCommandList(api::device* device) : device_(device) {}

  api::device* get_device() override { return device_; }
  void bind_pipeline(api::pipeline_stage stages, api::pipeline pipeline) override {
    bound.push_back({stages, pipeline});
  }
  void dispatch(uint32_t x, uint32_t y, uint32_t z) override { dispatched.push_back({x, y, z}); }
  void draw(uint32_t vertices, uint32_t instances, uint32_t first_vertex,
            uint32_t first_instance) override {
    drawn.push_back({vertices, instances, first_vertex, first_instance});
  }

  struct Bind {
    api::pipeline_stage stages;
    api::pipeline pipeline;
  };
  std::vector<Bind> bound;
  std::vector<std::vector<uint32_t>> dispatched;
  std::vector<std::vector<uint32_t>> drawn;

 private:
  api::device* device_;
};

// A shader subobject over `code` for the subobject `type`.
struct ShaderSubobject {
  ShaderSubobject(api::pipeline_subobject_type type, const std::vector<uint8_t>& code)
      : desc{code.data(), code.size(), nullptr, 0, nullptr, nullptr}, subobject{type, 1, &desc} {}
  ShaderSubobject(const ShaderSubobject&) = delete;
  ShaderSubobject& operator=(const ShaderSubobject&) = delete;

  api::shader_desc desc;
  api::pipeline_subobject subobject;
};

// Distinct bytecode for a program numbered `seed`.
std::vector<uint8_t> Program(uint32_t seed, size_t size = 256);

// Handles that no other test uses: each call gives a fresh one.
uint64_t FreshHandle();

}  // namespace luxara::testing
