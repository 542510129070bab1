// What a pipeline's subobject array says about the pipeline: which subobjects are shaders and of
// which stage, what kind of pipeline they make, and private deep copies of the whole array.
#pragma once

#include <cstdint>
#include <optional>

#include "host/pipeline.h"
#include "utils/shared_containers.h"
#include "utils/stage_bits.h"

namespace luxara::utils::pipeline {

enum class PipelineKind : uint8_t { kUnknown = 0, kGraphics = 1, kCompute = 2, kRayTracing = 3 };

// One shader of a pipeline: its subobject's position, the CRC-32 of its bytecode and its
// pipeline_stage bit.
struct ShaderHashEntry {
  uint32_t subobject_index;
  uint32_t hash;
  uint32_t stage;
};

// The eight shader stages in the order records list them.
inline constexpr uint32_t kStageCount = 8;
inline constexpr uint32_t kShaderStages[kStageCount] = {
    stage_bits::kVertex, stage_bits::kHull,    stage_bits::kDomain,        stage_bits::kGeometry,
    stage_bits::kPixel,  stage_bits::kCompute, stage_bits::kAmplification, stage_bits::kMesh};

// The position of a pipeline_stage bit in kShaderStages, or nothing.
std::optional<uint32_t> StagePosition(uint32_t stage);

// The pipeline_stage bit of a shader subobject (vertex to compute, amplification, mesh), or 0
// for every other type.
uint32_t ShaderStageOf(reshade::api::pipeline_subobject_type type);

// The shader description of a hashed subobject with bytecode, or null.
reshade::api::shader_desc* ShaderWithCode(const reshade::api::pipeline_subobject& subobject);

// Graphics, compute or ray tracing as the subobjects say; unknown when they mix classes.
PipelineKind KindOf(uint32_t count, const reshade::api::pipeline_subobject* subobjects);

// A private deep copy of a subobject array: every data block, bytecode, entry point and semantic
// string is the copy's own, in the process heap, freed with it.
class SubobjectCopy {
 public:
  SubobjectCopy() = default;
  SubobjectCopy(uint32_t count, const reshade::api::pipeline_subobject* subobjects);
  ~SubobjectCopy();
  SubobjectCopy(SubobjectCopy&& other) noexcept;
  SubobjectCopy& operator=(SubobjectCopy&& other) noexcept;
  SubobjectCopy(const SubobjectCopy&) = delete;
  SubobjectCopy& operator=(const SubobjectCopy&) = delete;

  bool empty() const { return subobjects_.empty(); }
  uint32_t size() const { return static_cast<uint32_t>(subobjects_.size()); }
  const reshade::api::pipeline_subobject* data() const { return subobjects_.data(); }
  reshade::api::pipeline_subobject& operator[](uint32_t index) { return subobjects_[index]; }

  // Gives the shader at `index` its own copy of `code` and the entry point "main" when
  // `main_entry_point`, else none. False when `index` is not a shader subobject.
  bool ReplaceShaderCode(uint32_t index, const void* code, size_t size, bool main_entry_point);

  void Clear();

 private:
  SharedVector<reshade::api::pipeline_subobject> subobjects_;
};

// The same deep copy as one plain array, for callers that hand it to the host.
reshade::api::pipeline_subobject* ClonePipelineSubobjects(
    const reshade::api::pipeline_subobject* subobjects, uint32_t count);
void DestroyPipelineSubobjects(reshade::api::pipeline_subobject* subobjects, uint32_t count);

}  // namespace luxara::utils::pipeline
