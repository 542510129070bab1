// The simulated device: a host device object with D3D12 meaning over the compute core. It owns
// every object the game and the add-on create through it (resources and views, samplers,
// pipeline layouts, pipelines, descriptor tables) under 64-bit handles that are never reused
// while the device lives, unless pipeline handles are asked to come back (below).
//
// These are the host's own methods, as the add-on calls them: they fire no events. The
// application's D3D12 calls, which the host hooks and surrounds with events, are in
// sim/device/hooked_calls.h. A device made without a compute context (for probes and fakes)
// answers every GPU method as failed, with a log line.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "host/api.h"
#include "sim/device/pipeline_layout.h"
#include "sim/device/unsimulated.h"
#include "sim/gpu/compute.h"

namespace luxara::sim {

// One descriptor as a table slot or a push holds it.
using Descriptor = std::variant<std::monostate, api::resource_view, api::sampler, api::buffer_range,
                                api::sampler_with_resource_view>;

// What the compute core binds for a descriptor at a binding of the given kind.
using GpuObject = std::variant<gpu::Buffer, gpu::Texture, gpu::Sampler>;

struct ResourceRecord {
  api::resource_desc desc{};
  // The state its creation or the last barrier executed left it in.
  api::resource_usage state{};
  std::variant<gpu::Buffer, gpu::Texture> object;
  // While mapped: the CPU copy the add-on writes, uploaded at unmap.
  std::vector<std::byte> mapped;
  uint64_t map_offset = 0;
  bool is_mapped = false;
};

struct ViewRecord {
  api::resource resource{};
  api::resource_usage usage{};
  api::resource_view_desc desc{};
};

struct LayoutRecord {
  PipelineLayout layout;
  // The static samplers, by Vulkan binding.
  std::vector<std::pair<uint32_t, gpu::Sampler>> static_samplers;
};

struct PipelineRecord {
  api::pipeline_layout layout{};
  gpu::Program program;
  // CRC-32 of the bytecode the pipeline was created from: after an add-on replaced it in
  // create_pipeline, that of the add-on's program.
  uint32_t code_crc32 = 0;
};

struct TableRecord {
  api::pipeline_layout layout{};
  uint32_t param = 0;
  uint32_t heap_offset = 0;
  std::vector<Descriptor> slots;
};

// The usage a resource of `desc` lacks for a view of `usage` (a texture read by shaders, a
// shader's writes, a render target) or a barrier into the state `state`, as D3D12 refuses them;
// null when it has what is asked.
const char* MissingViewUsage(const api::resource_desc& desc, api::resource_usage usage);
const char* MissingStateUsage(const api::resource_desc& desc, api::resource_usage state);

class Device final : public UnsimulatedDevice {
 public:
  explicit Device(reshade::api::device_api api = reshade::api::device_api::d3d12);
  explicit Device(gpu::ComputeContext& gpu,
                  reshade::api::device_api api = reshade::api::device_api::d3d12);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  gpu::ComputeContext* gpu() const { return gpu_; }

  // ---- host methods
  api::device_api get_api() const override { return api_; }
  bool check_format_support(api::format format, api::resource_usage usage) const override;

  bool create_sampler(const api::sampler_desc& desc, api::sampler* out) override;
  void destroy_sampler(api::sampler sampler) override;
  bool create_resource(const api::resource_desc& desc, const api::subresource_data* initial_data,
                       api::resource_usage initial_state, api::resource* out,
                       void** shared_handle) override;
  void destroy_resource(api::resource resource) override;
  api::resource_desc* get_resource_desc(api::resource_desc* result,
                                        api::resource resource) const override;
  bool create_resource_view(api::resource resource, api::resource_usage usage,
                            const api::resource_view_desc& desc, api::resource_view* out) override;
  void destroy_resource_view(api::resource_view view) override;
  api::resource* get_resource_from_view(api::resource* result,
                                        api::resource_view view) const override;
  api::resource_view_desc* get_resource_view_desc(api::resource_view_desc* result,
                                                  api::resource_view view) const override;
  bool map_buffer_region(api::resource resource, uint64_t offset, uint64_t size,
                         api::map_access access, void** data) override;
  void unmap_buffer_region(api::resource resource) override;
  void update_buffer_region(const void* data, api::resource resource, uint64_t offset,
                            uint64_t size) override;
  void update_texture_region(const api::subresource_data& data, api::resource resource,
                             uint32_t subresource, const api::subresource_box* box) override;
  uint64_t get_resource_view_gpu_address(api::resource_view view) const override;

  bool create_pipeline(api::pipeline_layout layout, uint32_t subobject_count,
                       const api::pipeline_subobject* subobjects, api::pipeline* out) override;
  void destroy_pipeline(api::pipeline pipeline) override;
  bool create_pipeline_layout(uint32_t param_count, const api::pipeline_layout_param* params,
                              api::pipeline_layout* out) override;
  void destroy_pipeline_layout(api::pipeline_layout layout) override;

  bool allocate_descriptor_tables(uint32_t count, api::pipeline_layout layout, uint32_t param,
                                  api::descriptor_table* tables) override;
  void free_descriptor_tables(uint32_t count, const api::descriptor_table* tables) override;
  void get_descriptor_heap_offset(api::descriptor_table table, uint32_t binding,
                                  uint32_t array_offset, api::descriptor_heap* heap,
                                  uint32_t* offset) const override;
  void copy_descriptor_tables(uint32_t count, const api::descriptor_table_copy* copies) override;
  void update_descriptor_tables(uint32_t count,
                                const api::descriptor_table_update* updates) override;

  // ---- for the command lists that run on this device
  // Copies of the records, or nothing for an unknown handle.
  std::optional<PipelineRecord> FindPipeline(api::pipeline pipeline) const;
  // The layout stays valid until destroy_pipeline_layout; null for an unknown handle.
  const LayoutRecord* FindLayout(api::pipeline_layout layout) const;
  Descriptor TableSlot(api::descriptor_table table, uint32_t offset) const;
  // The compute-core object a descriptor stands for, or nothing when it names no live object.
  std::optional<GpuObject> Resolve(const Descriptor& descriptor) const;
  std::optional<gpu::Texture> TextureOf(api::resource resource) const;
  // A command list's copy between two buffers; false (logged) when either is not a buffer or the
  // region lies outside one.
  bool CopyBufferRegion(api::resource source, uint64_t source_offset, api::resource dest,
                        uint64_t dest_offset, uint64_t size);
  // A command list's barrier, executed: the resource must be in `from` (logged and false when
  // not, or when the resource is unknown); it is in `to` after.
  bool Transition(api::resource resource, api::resource_usage from, api::resource_usage to);
  // A command list's copy of a whole resource into another of the same description; false
  // (logged) otherwise.
  bool CopyResource(api::resource source, api::resource dest);

  // Live objects of every kind (resources, views, samplers, layouts, pipelines, tables): what an
  // add-on made and did not release shows here once it is gone.
  size_t ObjectCount() const;

  // Handles are never reused: each object takes the next value.
  uint64_t NextHandle() { return next_handle_.fetch_add(1); }

  // On the real host a pipeline handle is the address of the API's object, and the allocator
  // hands a freed address out again. With this on, a new pipeline takes the handle of the
  // pipeline destroyed last, when there is one, as such an allocator would; off (the default),
  // every pipeline gets a handle never seen before.
  void ReuseFreedPipelineHandles(bool enabled);

 private:
  bool HasGpu(const char* method) const;
  // Under mutex_: the handle a new pipeline takes.
  uint64_t TakePipelineHandle();
  std::optional<GpuObject> ResolveView(api::resource_view view) const;
  std::optional<GpuObject> ResolveBuffer(api::resource buffer) const;
  bool WriteSlots(api::descriptor_table table, uint32_t offset, uint32_t count,
                  api::descriptor_type type, const void* descriptors);

  api::device_api api_;
  gpu::ComputeContext* gpu_ = nullptr;
  std::atomic<uint64_t> next_handle_{0x10000};
  mutable std::mutex mutex_;
  std::unordered_map<uint64_t, ResourceRecord> resources_;
  std::unordered_map<uint64_t, ViewRecord> views_;
  std::unordered_map<uint64_t, gpu::Sampler> samplers_;
  std::unordered_map<uint64_t, std::unique_ptr<LayoutRecord>> layouts_;
  std::unordered_map<uint64_t, PipelineRecord> pipelines_;
  bool reuse_pipeline_handles_ = false;
  // Handles of destroyed pipelines while reuse is on, the last freed at the back.
  std::vector<uint64_t> freed_pipeline_handles_;
  std::unordered_map<uint64_t, TableRecord> tables_;
  uint32_t next_heap_offset_ = 0;
  const uint64_t heap_handle_;
};

}  // namespace luxara::sim
