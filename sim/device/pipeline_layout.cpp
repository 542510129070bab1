/*
 * Turns root parameters into a flat list of register runs and answers from it which parameter and
 * table offset serve a Vulkan binding. Create walks the parameters in order: AddParam copies a
 * parameter's ranges or extends the push-constant range, and AddRange validates one range and
 * records it as a LayoutBinding. The first failure abandons the half-built layout and leaves the
 * reason in the error string. Afterwards Locate searches the recorded runs, and CheckProgram uses
 * it to compare a program's needs with the layout.
 */
#include "sim/device/pipeline_layout.h"

#include <algorithm>

namespace luxara::sim {
namespace {

using api::pipeline_layout_param_type;

// Root descriptors (a buffer address in the signature itself) cost two dwords; a table one.
constexpr uint32_t kTableCost = 1;
constexpr uint32_t kRootDescriptorCost = 2;

// The highest register a class may use before it runs into the next class's bindings.
constexpr uint32_t RegisterLimit(gpu::RegisterClass register_class) {
  // The differences need the binding shifts to rise in the order b, s, u, t. They are unsigned, so
  // a swapped pair would wrap round to a huge limit.
  switch (register_class) {
    case gpu::RegisterClass::kConstantBuffer:
      return gpu::kSamplerBindingShift - gpu::kConstantBufferBindingShift;
    case gpu::RegisterClass::kSampler:
      return gpu::kUnorderedAccessBindingShift - gpu::kSamplerBindingShift;
    case gpu::RegisterClass::kUnorderedAccess:
      return gpu::kTextureBindingShift - gpu::kUnorderedAccessBindingShift;
    case gpu::RegisterClass::kTexture:
      // Textures hold the topmost bindings, so no next class bounds them and they get a fixed cap
      // of 65536 registers.
      return 1u << 16;
  }
  return 0;
}

const char* ClassLetter(gpu::RegisterClass register_class) {
  switch (register_class) {
    case gpu::RegisterClass::kConstantBuffer:
      return "b";
    case gpu::RegisterClass::kSampler:
      return "s";
    case gpu::RegisterClass::kUnorderedAccess:
      return "u";
    case gpu::RegisterClass::kTexture:
      return "t";
  }
  return "?";
}

// The register class whose bindings contain `binding` and the register it stands for.
std::pair<gpu::RegisterClass, uint32_t> RegisterOfBinding(uint32_t binding) {
  // Testing the highest class first means a lower bound is enough each time. A binding of
  // kSamplerBindingShift + 3 fails the first two tests and comes out as s3.
  if (binding >= gpu::kTextureBindingShift) {
    return {gpu::RegisterClass::kTexture, binding - gpu::kTextureBindingShift};
  }
  if (binding >= gpu::kUnorderedAccessBindingShift) {
    return {gpu::RegisterClass::kUnorderedAccess, binding - gpu::kUnorderedAccessBindingShift};
  }
  if (binding >= gpu::kSamplerBindingShift) {
    return {gpu::RegisterClass::kSampler, binding - gpu::kSamplerBindingShift};
  }
  return {gpu::RegisterClass::kConstantBuffer, binding - gpu::kConstantBufferBindingShift};
}

// Whether a program's descriptor of `kind` can be served from a register of `register_class`.
bool KindFitsClass(gpu::DescriptorKind kind, gpu::RegisterClass register_class) {
  switch (kind) {
    case gpu::DescriptorKind::kUniformBuffer:
      return register_class == gpu::RegisterClass::kConstantBuffer;
    case gpu::DescriptorKind::kSampler:
      return register_class == gpu::RegisterClass::kSampler;
    case gpu::DescriptorKind::kSampledImage:
      return register_class == gpu::RegisterClass::kTexture;
    case gpu::DescriptorKind::kStorageImage:
      return register_class == gpu::RegisterClass::kUnorderedAccess;
    case gpu::DescriptorKind::kStorageBuffer:
      // Vulkan programs declare read-only and writable structured buffers alike as storage
      // buffers, so both t and u registers can serve one.
      return register_class == gpu::RegisterClass::kTexture ||
             register_class == gpu::RegisterClass::kUnorderedAccess;
  }
  return false;
}

}  // namespace

uint32_t RootDwordCost(const api::pipeline_layout_param& param) {
  switch (param.type) {
    case pipeline_layout_param_type::push_constants:
      return param.push_constants.count;
    case pipeline_layout_param_type::push_descriptors:
      return kRootDescriptorCost;
    case pipeline_layout_param_type::descriptor_table:
    case pipeline_layout_param_type::descriptor_table_with_static_samplers:
    case pipeline_layout_param_type::push_descriptors_with_ranges:
    case pipeline_layout_param_type::push_descriptors_with_static_samplers:
      return kTableCost;
  }
  // An unknown type costs nothing here; AddParam is what refuses it.
  return 0;
}

std::optional<gpu::RegisterClass> RegisterClassOf(api::descriptor_type type) {
  switch (type) {
    case api::descriptor_type::sampler:
      return gpu::RegisterClass::kSampler;
    case api::descriptor_type::texture_shader_resource_view:
    case api::descriptor_type::buffer_shader_resource_view:
      return gpu::RegisterClass::kTexture;
    case api::descriptor_type::texture_unordered_access_view:
    case api::descriptor_type::buffer_unordered_access_view:
      return gpu::RegisterClass::kUnorderedAccess;
    case api::descriptor_type::constant_buffer:
      return gpu::RegisterClass::kConstantBuffer;
    default:
      // AddRange turns this empty result into an error for the whole layout.
      return std::nullopt;
  }
}

std::optional<PipelineLayout> PipelineLayout::Create(
    std::span<const api::pipeline_layout_param> params, std::string& error) {
  PipelineLayout layout;
  layout.params_.assign(params.begin(), params.end());
  // Both lists get one entry per root parameter, even for parameters without ranges, because
  // AddParam and the lookups index them by parameter number.
  layout.ranges_.resize(params.size());
  layout.infos_.resize(params.size());
  for (uint32_t i = 0; i < params.size(); ++i) {
    layout.root_dwords_ += RootDwordCost(params[i]);
    if (!layout.AddParam(i, params[i], error)) {
      return std::nullopt;
    }
  }
  // Checked after the walk, so a malformed parameter is reported before an overspent budget. Three
  // tables, one root descriptor and 59 constants cost 3 + 2 + 59 = 64 and fit; a 60th constant is
  // refused.
  if (layout.root_dwords_ > kMaxRootDwords) {
    error = "the root signature costs " + std::to_string(layout.root_dwords_) +
            " dwords, at most " + std::to_string(kMaxRootDwords) + " fit";
    return std::nullopt;
  }
  return layout;
}

bool PipelineLayout::AddParam(uint32_t index, const api::pipeline_layout_param& param,
                              std::string& error) {
  switch (param.type) {
    case pipeline_layout_param_type::push_constants:
      // The offset is taken before the total grows: parameters of 4 and then 2 constants start at
      // bytes 0 and 16, and the range ends at 24.
      infos_[index].push_constant_offset = push_constant_bytes_;
      push_constant_bytes_ += param.push_constants.count * 4;
      return true;
    case pipeline_layout_param_type::push_descriptors:
      // A lone push descriptor has no table around it, so its offset is 0 and the range's own
      // binding field is not used.
      return AddRange(index, param.push_descriptors, 0, true, nullptr, error);
    case pipeline_layout_param_type::descriptor_table:
    case pipeline_layout_param_type::push_descriptors_with_ranges: {
      const bool push = param.type == pipeline_layout_param_type::push_descriptors_with_ranges;
      const auto& table = param.descriptor_table;
      ranges_[index].assign(table.ranges, table.ranges + table.count);
      // The entry copied in Create still points at the caller's array; from here on it points at
      // the owned copy.
      params_[index].descriptor_table.ranges = ranges_[index].data();
      for (const api::descriptor_range& range : ranges_[index]) {
        if (!AddRange(index, range, range.binding, push, nullptr, error)) {
          return false;
        }
      }
      return true;
    }
    case pipeline_layout_param_type::descriptor_table_with_static_samplers:
    case pipeline_layout_param_type::push_descriptors_with_static_samplers: {
      const bool push =
          param.type == pipeline_layout_param_type::push_descriptors_with_static_samplers;
      // This refers to the caller's parameter, not to params_[index], so it stays readable while
      // that entry is rewritten below.
      const auto& table = param.descriptor_table_with_static_samplers;
      // Kept as plain ranges: the static samplers are copied into the bindings.
      params_[index].type = push ? pipeline_layout_param_type::push_descriptors_with_ranges
                                 : pipeline_layout_param_type::descriptor_table;
      // Copied one at a time because the source elements also carry samplers; each is cut down to
      // its plain range.
      for (uint32_t r = 0; r < table.count; ++r) {
        ranges_[index].push_back(table.ranges[r]);
      }
      // The pointer is taken only after the last push_back, since growing the vector may move its
      // elements.
      params_[index].descriptor_table = {table.count, ranges_[index].data()};
      // Walks the caller's ranges again, as the plain copies no longer have the sampler pointers.
      for (uint32_t r = 0; r < table.count; ++r) {
        const auto& range = table.ranges[r];
        if (!AddRange(index, range, range.binding, push, range.static_samplers, error)) {
          return false;
        }
      }
      return true;
    }
  }
  error = "root parameter " + std::to_string(index) + " has the unknown type " +
          std::to_string(static_cast<uint32_t>(param.type));
  return false;
}

// Validates first and records last, so a refused range leaves infos_ and bindings_ untouched.
// table_offset counts descriptors from the start of the parameter's table. static_samplers is null
// for a range without them, and otherwise must point to at least as many samplers as the range has
// registers.
bool PipelineLayout::AddRange(uint32_t index, const api::descriptor_range& range,
                              uint32_t table_offset, bool push,
                              const api::sampler_desc* static_samplers, std::string& error) {
  const std::string where = "root parameter " + std::to_string(index);
  const std::optional<gpu::RegisterClass> register_class = RegisterClassOf(range.type);
  if (!register_class) {
    error = where + ": descriptor type " + std::to_string(static_cast<uint32_t>(range.type)) +
            " has no register class";
    return false;
  }
  // Root constants do not pass through here, so this rule does not apply to their register space.
  if (range.dx_register_space != 0) {
    error = where + ": register space " + std::to_string(range.dx_register_space) +
            " (descriptors live in space 0 here)";
    return false;
  }
  // A count of 0 is treated as one register.
  const uint32_t count = std::max(range.count, 1u);
  // Testing the start first keeps the subtraction from wrapping, and comparing the count with the
  // room left avoids overflow in start + count. If the limit were 1000, a start of 998 would
  // accept a count of 2 and refuse 3.
  if (range.dx_register_index >= RegisterLimit(*register_class) ||
      count > RegisterLimit(*register_class) - range.dx_register_index) {
    error = where + ": registers " + ClassLetter(*register_class) +
            std::to_string(range.dx_register_index) + " and " + std::to_string(count - 1) +
            " more do not fit the device";
    return false;
  }
  LayoutBinding binding;
  binding.param = index;
  binding.table_offset = table_offset;
  binding.register_class = *register_class;
  binding.first_register = range.dx_register_index;
  binding.count = count;
  binding.type = range.type;
  binding.push_descriptor = push;
  if (static_samplers != nullptr) {
    binding.static_samplers.assign(static_samplers, static_samplers + count);
  }
  // Ranges may come in any order and leave gaps, so the size is the furthest end: 4 descriptors at
  // offset 0 and 3 at offset 10 give 13.
  infos_[index].table_size = std::max(infos_[index].table_size, table_offset + count);
  bindings_.push_back(std::move(binding));
  return true;
}

std::optional<uint32_t> PipelineLayout::PushConstantOffset(uint32_t param) const {
  // An index past the last parameter gets the same answer as a parameter without root constants.
  return param < infos_.size() ? infos_[param].push_constant_offset : std::nullopt;
}

uint32_t PipelineLayout::TableSize(uint32_t param) const {
  // Push-descriptor parameters report a size too, because AddRange records one for them as well.
  return param < infos_.size() ? infos_[param].table_size : 0;
}

std::optional<RegisterLocation> PipelineLayout::Locate(uint32_t vulkan_binding) const {
  // Runs are searched in the order they were added, so the earliest wins if two overlap. For a run
  // of 8 registers from t4 at table offset 2, the binding of t6 gives offset 2 + (6 - 4) = 4.
  for (const LayoutBinding& binding : bindings_) {
    const uint32_t first = binding.first_binding();
    if (vulkan_binding >= first && vulkan_binding < first + binding.count &&
        RegisterOfBinding(vulkan_binding).first == binding.register_class) {
      return RegisterLocation{binding.param, binding.table_offset + (vulkan_binding - first),
                              binding.push_descriptor};
    }
  }
  return std::nullopt;
}

std::string PipelineLayout::CheckProgram(const gpu::ProgramLayout& program) const {
  for (const gpu::ProgramBinding& binding : program.bindings) {
    const auto [register_class, register_index] = RegisterOfBinding(binding.binding);
    const std::string name = ClassLetter(register_class) + std::to_string(register_index);
    // A register that exists but holds the wrong kind of descriptor is reported just like an
    // absent one. Only the first mismatch is returned.
    if (!KindFitsClass(binding.kind, register_class) || !Locate(binding.binding)) {
      return "the program reads " + name + " (space 0), which the layout does not provide";
    }
  }
  // All root constants share one range, so total sizes are compared; a layout with more bytes than
  // the program reads is fine.
  if (program.push_constant_bytes > push_constant_bytes_) {
    return "the program reads " + std::to_string(program.push_constant_bytes) +
           " bytes of root constants, the layout has " + std::to_string(push_constant_bytes_);
  }
  return {};
}

}  // namespace luxara::sim
