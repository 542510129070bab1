// A pipeline layout with the meaning of a D3D12 root signature, modelled the way a D3D12-on-Vulkan
// translation layer builds one: every root parameter costs root dwords (a descriptor table 1, a
// root descriptor 2, root constants one per value), the whole signature may cost at most 64, and
// the parameters become Vulkan descriptor bindings (tables and root descriptors) plus one
// push-constant range (all root constants, in parameter order).
//
// Registers reach bindings through the compute core's fixed map (sim/gpu/compute.h, BindingOf),
// so a range of 128 shader resources at t0 covers bindings BindingOf(kTexture, 0) onwards. The
// SPIR-V of a program says which bindings and how many push-constant bytes it needs;
// CheckProgram tells whether this layout provides them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/pipeline.h"
#include "sim/gpu/compute.h"

namespace luxara::sim {

namespace api = reshade::api;

inline constexpr uint32_t kMaxRootDwords = 64;

// What one root parameter costs in root dwords.
uint32_t RootDwordCost(const api::pipeline_layout_param& param);

// The register class a descriptor type occupies (b, s, u or t).
std::optional<gpu::RegisterClass> RegisterClassOf(api::descriptor_type type);

// A run of registers of one class that one parameter provides.
struct LayoutBinding {
  uint32_t param = 0;         // root parameter index
  uint32_t table_offset = 0;  // descriptor offset of the first register within the table
  gpu::RegisterClass register_class = gpu::RegisterClass::kTexture;
  uint32_t first_register = 0;  // in space 0
  uint32_t count = 0;
  api::descriptor_type type = api::descriptor_type::sampler;
  bool push_descriptor = false;  // set on the command list, not through a table
  // Samplers built into the layout (D3D12 static samplers), one per register; empty otherwise.
  std::vector<api::sampler_desc> static_samplers;
  uint32_t first_binding() const { return gpu::BindingOf(register_class, first_register); }
};

// Where a register lives in the layout: the parameter, the descriptor's offset in its table.
struct RegisterLocation {
  uint32_t param = 0;
  uint32_t table_offset = 0;
  bool push_descriptor = false;
};

class PipelineLayout {
 public:
  PipelineLayout(PipelineLayout&&) = default;
  PipelineLayout& operator=(PipelineLayout&&) = default;
  // The parameters point into this object's own copies of the ranges.
  PipelineLayout(const PipelineLayout&) = delete;
  PipelineLayout& operator=(const PipelineLayout&) = delete;

  // Builds the layout, or says why a D3D12 device would refuse it (over budget, an unknown
  // parameter type, a register outside space 0 other than the root constants').
  static std::optional<PipelineLayout> Create(std::span<const api::pipeline_layout_param> params,
                                              std::string& error);

  // The parameters as created, with their ranges copied (the caller's arrays may go away).
  std::span<const api::pipeline_layout_param> params() const { return params_; }
  uint32_t root_dwords() const { return root_dwords_; }
  const std::vector<LayoutBinding>& bindings() const { return bindings_; }

  // The push-constant range: every root-constants parameter's values, in parameter order.
  uint32_t push_constant_bytes() const { return push_constant_bytes_; }
  // Byte offset of a root-constants parameter's first value in the range; nothing for other
  // parameters.
  std::optional<uint32_t> PushConstantOffset(uint32_t param) const;
  // Descriptor count of a table parameter (0 for others).
  uint32_t TableSize(uint32_t param) const;

  std::optional<RegisterLocation> Locate(uint32_t vulkan_binding) const;

  // Empty when the program can run with this layout; otherwise what it lacks.
  std::string CheckProgram(const gpu::ProgramLayout& program) const;

 private:
  PipelineLayout() = default;
  struct ParamInfo {
    std::optional<uint32_t> push_constant_offset;
    uint32_t table_size = 0;
  };
  bool AddParam(uint32_t index, const api::pipeline_layout_param& param, std::string& error);
  bool AddRange(uint32_t index, const api::descriptor_range& range, uint32_t table_offset,
                bool push, const api::sampler_desc* static_samplers, std::string& error);

  std::vector<api::pipeline_layout_param> params_;
  std::vector<std::vector<api::descriptor_range>> ranges_;  // per parameter, owned copies
  std::vector<ParamInfo> infos_;
  std::vector<LayoutBinding> bindings_;
  uint32_t root_dwords_ = 0;
  uint32_t push_constant_bytes_ = 0;
};

}  // namespace luxara::sim
