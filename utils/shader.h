// utils::shader: swaps the game's GPU programs for the add-on's own, keyed by the CRC-32 of the
// game's bytecode and the device. Compile-time replacement exchanges the bytecode while the game
// creates its pipeline; runtime replacement builds a second pipeline from a copy of the game's
// subobjects and binds it whenever the game binds its own. The replacement tables are shared by
// every add-on of this framework in the process; the pipeline records come from PipelineUtil.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "host/api.h"
#include "utils/pipeline.h"
#include "utils/shared_containers.h"

namespace luxara::utils::shader {

// Replacement bytecode in the add-on's constant data; never copied, never freed.
struct CodeSpan {
  const void* code = nullptr;
  size_t size = 0;
};

struct ReplacementKey {
  reshade::api::device* device;
  uint32_t hash;
  bool operator==(const ReplacementKey&) const = default;
};

// FNV-1a of the device pointer combined with a mixed shader hash: the same formula in every add-on
// that shares the store.
struct ReplacementKeyHash {
  uint64_t operator()(const ReplacementKey& key) const noexcept;
};

struct ShaderReplacementStore {
  ShardedMap<ReplacementKey, CodeSpan, ReplacementKeyHash> compile_time_replacements;
  ShardedMap<ReplacementKey, CodeSpan, ReplacementKeyHash> runtime_replacements;
  struct {
    uint8_t use_compile_time = 1;
    uint8_t use_runtime = 1;
    uint8_t bind_time_only = 0;
    uint8_t keep_pipeline_copies = 0;
    uint8_t track_pipelines_by_shader = 0;
    uint8_t reserved[59] = {};
  } flags;
  ShardedMap<ReplacementKey, SharedSet<uint64_t>, ReplacementKeyHash> pipelines_by_shader;
};

// This add-on's wishes, set before it attaches the module.
struct Options {
  bool compile_time = true;
  bool runtime = true;
  bool bind_time_only = false;
  bool keep_pipeline_copies = false;
  bool track_pipelines_by_shader = false;
  // The values of the injected block that the replacement programs read: a pipeline whose layout
  // holds fewer keeps the game's programs. 0 when the programs read no block.
  uint32_t injected_slots = 0;
};
void SetOptions(const Options& options);

// The four sources registered for every device at init_device, in this order.
using ShaderTable = std::unordered_map<uint32_t, CodeSpan>;
void AddCompileTimeShader(uint32_t hash, CodeSpan code);
void AddRuntimeShader(uint32_t hash, CodeSpan code);
void AddApiCompileTimeShader(reshade::api::device_api api, uint32_t hash, CodeSpan code);
void AddApiRuntimeShader(reshade::api::device_api api, uint32_t hash, CodeSpan code);

void Use(uint32_t reason);

// The shared store while attached, or null.
ShaderReplacementStore* Store();

// True when the device whose programs were judged last reads none of this add-on's replacement
// programs (the build carries no code in its format), so the game's programs all stay. False
// until the game creates a pipeline with a program that has a replacement.
bool SwapsNothing();

// Builds the shader details of a freshly initialised pipeline: the layout's injection fields,
// and the replacement pipeline when a runtime replacement applies (created on the device).
PipelineShaderDetails MakePipelineShaderDetails(
    reshade::api::pipeline pipeline, reshade::api::device* device,
    reshade::api::pipeline_layout layout, const reshade::api::pipeline_subobject* subobjects,
    uint32_t count, const SharedVector<pipeline::ShaderHashEntry>& hashes,
    const SharedVector<uint32_t>& replaced_at_creation);

struct ReplacementPipeline {
  bool found = false;
  reshade::api::pipeline pipeline{0};
  uint32_t stages = 0;
};
// The replacement of `pipeline`, built on first use.
ReplacementPipeline GetReplacementPipeline(reshade::api::pipeline pipeline);

// Host event handlers and PipelineUtil subscribers.
void OnInitDevice(reshade::api::device* device);
void OnDestroyDevice(reshade::api::device* device);
bool OnCreatePipeline(reshade::api::device* device, reshade::api::pipeline_layout layout,
                      uint32_t subobject_count, const reshade::api::pipeline_subobject* subobjects);
void OnInitPipeline(pipeline::PipelineDetails& details, uint32_t subobject_count,
                    const reshade::api::pipeline_subobject* subobjects);
pipeline::BindAnswer OnBindPipeline(reshade::api::command_list* cmd_list,
                                    reshade::api::pipeline_stage stages,
                                    reshade::api::pipeline pipeline, pipeline::PipelineKind kind,
                                    const pipeline::BoundRecord* record);
void OnDestroyPipeline(const pipeline::PipelineDetails& details);

}  // namespace luxara::utils::shader
