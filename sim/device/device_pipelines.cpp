// The device's pipeline layouts (root signatures) and compute pipelines.
#include <zlib.h>

#include <span>

#include "sim/device/bytecode.h"
#include "sim/device/device.h"
#include "sim/device/device_log.h"
#include "sim/device/formats.h"

namespace luxara::sim {
namespace {

// Picks the first compute shader subobject that carries data and skips the other kinds, so a
// description without one yields null and create_pipeline refuses it.
const api::shader_desc* ComputeShaderOf(uint32_t count, const api::pipeline_subobject* subobjects) {
  for (uint32_t i = 0; i < count; ++i) {
    if (subobjects[i].type == api::pipeline_subobject_type::compute_shader &&
        subobjects[i].count >= 1 && subobjects[i].data != nullptr) {
      return static_cast<const api::shader_desc*>(subobjects[i].data);
    }
  }
  return nullptr;
}

}  // namespace

// The handle is zeroed first and set only once the record is stored, so a refused layout leaves a
// null handle behind. PipelineLayout::Create checks the parameters and puts the reason for a
// refusal in `error`.
bool Device::create_pipeline_layout(uint32_t param_count, const api::pipeline_layout_param* params,
                                    api::pipeline_layout* out) {
  *out = {0};
  std::string error;
  std::optional<PipelineLayout> layout =
      PipelineLayout::Create(std::span(params, param_count), error);
  if (!layout) {
    DeviceLog(1, "device::create_pipeline_layout: " + error);
    return false;
  }
  auto record = std::make_unique<LayoutRecord>(LayoutRecord{std::move(*layout), {}});
  // Each static sampler in a range takes its own consecutive binding: a first binding of 5 with
  // three samplers fills 5, 6 and 7. The GPU is asked for only here, so a device without a compute
  // context can still create layouts that have no static samplers.
  for (const LayoutBinding& binding : record->layout.bindings()) {
    for (uint32_t i = 0; i < binding.static_samplers.size(); ++i) {
      if (!HasGpu("create_pipeline_layout")) {
        return false;
      }
      record->static_samplers.emplace_back(
          binding.first_binding() + i,
          gpu_->CreateSampler(GpuSamplerDescOf(binding.static_samplers[i])));
    }
  }
  const std::lock_guard lock(mutex_);
  out->handle = NextHandle();
  layouts_.emplace(out->handle, std::move(record));
  return true;
}

void Device::destroy_pipeline_layout(api::pipeline_layout layout) {
  const std::lock_guard lock(mutex_);
  const auto found = layouts_.find(layout.handle);
  if (found == layouts_.end()) {
    return;
  }
  // The record holds the sampler handles, so they are destroyed before the erase drops it. The
  // erase also ends the life of the pointers FindLayout gave out for this layout.
  for (auto& [binding, sampler] : found->second->static_samplers) {
    gpu_->Destroy(sampler);
  }
  layouts_.erase(found);
}

bool Device::create_pipeline(api::pipeline_layout layout, uint32_t subobject_count,
                             const api::pipeline_subobject* subobjects, api::pipeline* out) {
  *out = {0};
  if (!HasGpu("create_pipeline")) {
    return false;
  }
  const api::shader_desc* shader = ComputeShaderOf(subobject_count, subobjects);
  if (shader == nullptr || shader->code == nullptr) {
    DeviceLog(1, "device::create_pipeline: only compute pipelines are simulated");
    return false;
  }
  // FindLayout locks mutex_ itself, and a std::mutex is not recursive, so this check has to stay
  // ahead of the lock taken further down.
  if (FindLayout(layout) == nullptr) {
    DeviceLog(1, "device::create_pipeline: unknown pipeline layout");
    return false;
  }
  const std::optional<gpu::Spirv> spirv =
      SpirvOfCode(std::span(static_cast<const uint8_t*>(shader->code), shader->code_size));
  if (!spirv) {
    DeviceLog(1,
              "device::create_pipeline: the compute shader is neither SPIR-V nor a container "
              "of it");
    return false;
  }
  try {
    const gpu::Program program = gpu_->CreateProgram(*spirv);
    // The checksum covers the bytes as they were handed in, not the SPIR-V taken out of them, so a
    // container and the bare SPIR-V inside it give different values.
    const auto crc = static_cast<uint32_t>(
        crc32(0, static_cast<const Bytef*>(shader->code), static_cast<uInt>(shader->code_size)));
    const std::lock_guard lock(mutex_);
    out->handle = TakePipelineHandle();
    pipelines_.emplace(out->handle, PipelineRecord{layout, program, crc});
    return true;
  } catch (const gpu::GpuError& error) {
    // A program the compute core rejects becomes a log line and false, with `out` still null,
    // because the handle is assigned only after CreateProgram returns.
    DeviceLog(1, std::string("device::create_pipeline: ") + error.what());
    return false;
  }
}

// An unknown handle is ignored. Since a handle joins the freed list only as its pipeline leaves
// the map, it cannot stand in that list twice.
void Device::destroy_pipeline(api::pipeline pipeline) {
  const std::lock_guard lock(mutex_);
  const auto found = pipelines_.find(pipeline.handle);
  if (found != pipelines_.end()) {
    gpu_->Destroy(found->second.program);
    pipelines_.erase(found);
    if (reuse_pipeline_handles_) {
      freed_pipeline_handles_.push_back(pipeline.handle);
    }
  }
}

void Device::ReuseFreedPipelineHandles(bool enabled) {
  const std::lock_guard lock(mutex_);
  reuse_pipeline_handles_ = enabled;
  // Cleared on every call, even one that leaves the setting as it was, so handles freed before the
  // call are not given out after it.
  freed_pipeline_handles_.clear();
}

uint64_t Device::TakePipelineHandle() {
  if (freed_pipeline_handles_.empty()) {
    return NextHandle();
  }
  // Last freed, first reused: after 0x10005 and then 0x10007 are destroyed, the next pipeline gets
  // 0x10007, the one after it 0x10005, and a third a fresh value.
  const uint64_t handle = freed_pipeline_handles_.back();
  freed_pipeline_handles_.pop_back();
  return handle;
}

std::optional<PipelineRecord> Device::FindPipeline(api::pipeline pipeline) const {
  const std::lock_guard lock(mutex_);
  const auto found = pipelines_.find(pipeline.handle);
  if (found == pipelines_.end()) {
    return std::nullopt;
  }
  return found->second;
}

const LayoutRecord* Device::FindLayout(api::pipeline_layout layout) const {
  const std::lock_guard lock(mutex_);
  const auto found = layouts_.find(layout.handle);
  // Each record sits in its own heap allocation, so the pointer outlives the lock and later
  // insertions into the map.
  return found != layouts_.end() ? found->second.get() : nullptr;
}

}  // namespace luxara::sim
