// PSV0, the pipeline-state validation part, in the order its pieces follow one another:
//   runtime information: its size, then the block (shader stage at byte 24, from 48 bytes on the
//     thread-group size at byte 36);
//   resource bindings: their count, then (when any) the size of one record and the records
//     (class, space, lower and upper register; from 24 bytes also kind and flags);
//   the string table and the semantic index table, each with its size;
//   signature elements, with the size of one, when the signatures have any;
//   dependency tables, which the reader leaves alone.
#include "tools/dxil-container/byte_cursor.h"
#include "tools/dxil-container/container_reader.h"

namespace luxara::dxil {
namespace {

constexpr uint32_t kStageOffset = 24;
constexpr uint32_t kSignatureCountsOffset = 28;  // input, output, patch-constant element counts
constexpr uint32_t kStageInfoSize = 36;
constexpr uint32_t kThreadGroupOffset = 36;
constexpr uint32_t kThreadGroupInfoSize = 48;
constexpr uint32_t kFirstRecordSize = 16;
constexpr uint32_t kKindRecordSize = 24;

std::string ReadRuntimeInfo(ByteCursor& cursor, PipelineState& state,
                            uint32_t& signature_elements) {
  const std::optional<uint32_t> size = cursor.Word();
  if (!size) {
    return "truncated before the runtime information";
  }
  const auto info = cursor.Bytes(*size);
  if (!info) {
    return "runtime information of " + std::to_string(*size) + " bytes runs past the part's end";
  }
  if (*size < kStageInfoSize) {
    return "runtime information of " + std::to_string(*size) + " bytes is shorter than the " +
           std::to_string(kStageInfoSize) + " that carry the shader stage";
  }
  state.shader_stage = (*info)[kStageOffset];
  signature_elements = uint32_t{(*info)[kSignatureCountsOffset]} +
                       (*info)[kSignatureCountsOffset + 1] + (*info)[kSignatureCountsOffset + 2];
  if (*size >= kThreadGroupInfoSize) {
    state.thread_group = std::array<uint32_t, 3>{WordAt(*info, kThreadGroupOffset),
                                                 WordAt(*info, kThreadGroupOffset + 4),
                                                 WordAt(*info, kThreadGroupOffset + 8)};
  }
  return {};
}

std::optional<ResourceClass> ClassOfType(uint32_t type) {
  if (type == 1) {
    return ResourceClass::kSampler;
  }
  if (type == 2) {
    return ResourceClass::kConstantBuffer;
  }
  if (type >= 3 && type <= 5) {
    return ResourceClass::kShaderResource;
  }
  if (type >= 6 && type <= 9) {
    return ResourceClass::kUnorderedAccess;
  }
  return std::nullopt;
}

std::string ReadBinding(std::span<const uint8_t> record, size_t index,
                        std::vector<ResourceBinding>& bindings) {
  ResourceBinding binding{};
  binding.type = WordAt(record, 0);
  binding.space = WordAt(record, 4);
  binding.lower_register = WordAt(record, 8);
  binding.upper_register = WordAt(record, 12);
  binding.kind = record.size() >= kKindRecordSize ? WordAt(record, 16) : 0;
  const std::optional<ResourceClass> resource_class = ClassOfType(binding.type);
  if (!resource_class) {
    return "binding " + std::to_string(index) + " has unknown resource type " +
           std::to_string(binding.type);
  }
  if (binding.lower_register > binding.upper_register) {
    return "binding " + std::to_string(index) + " has lower register " +
           std::to_string(binding.lower_register) + " above its upper register " +
           std::to_string(binding.upper_register);
  }
  binding.resource_class = *resource_class;
  bindings.push_back(binding);
  return {};
}

std::string ReadBindings(ByteCursor& cursor, std::vector<ResourceBinding>& bindings) {
  const std::optional<uint32_t> count = cursor.Word();
  if (!count) {
    return "truncated before the binding count";
  }
  if (*count == 0) {
    return {};
  }
  const std::optional<uint32_t> record_size = cursor.Word();
  if (!record_size) {
    return "truncated before the binding record size";
  }
  if (*record_size < kFirstRecordSize) {
    return "binding records of " + std::to_string(*record_size) + " bytes, at least " +
           std::to_string(kFirstRecordSize) + " expected";
  }
  const auto records = cursor.Bytes(uint64_t{*count} * *record_size);
  if (!records) {
    return std::to_string(*count) + " binding records of " + std::to_string(*record_size) +
           " bytes run past the part's end";
  }
  for (size_t i = 0; i < *count; ++i) {
    std::string fault = ReadBinding(records->subspan(i * *record_size, *record_size), i, bindings);
    if (!fault.empty()) {
      return fault;
    }
  }
  return {};
}

// A table given as a 32-bit count of units, then the units.
std::string SkipTable(ByteCursor& cursor, uint32_t unit_size, const char* name) {
  const std::optional<uint32_t> count = cursor.Word();
  if (!count) {
    return std::string("truncated before the ") + name;
  }
  if (!cursor.Bytes(uint64_t{*count} * unit_size)) {
    return std::string("the ") + name + " of " + std::to_string(*count) + " x " +
           std::to_string(unit_size) + " bytes runs past the part's end";
  }
  return {};
}

std::string SkipSignatureElements(ByteCursor& cursor, uint32_t count) {
  if (count == 0) {
    return {};
  }
  const std::optional<uint32_t> element_size = cursor.Word();
  if (!element_size) {
    return "truncated before the signature element size";
  }
  if (!cursor.Bytes(uint64_t{count} * *element_size)) {
    return std::to_string(count) + " signature elements of " + std::to_string(*element_size) +
           " bytes run past the part's end";
  }
  return {};
}

}  // namespace

const char* ResourceClassName(ResourceClass resource_class) {
  switch (resource_class) {
    case ResourceClass::kSampler:
      return "sampler";
    case ResourceClass::kConstantBuffer:
      return "constant buffer";
    case ResourceClass::kShaderResource:
      return "shader resource";
    case ResourceClass::kUnorderedAccess:
      return "unordered access";
  }
  return "unknown";
}

char RegisterLetter(ResourceClass resource_class) {
  switch (resource_class) {
    case ResourceClass::kSampler:
      return 's';
    case ResourceClass::kConstantBuffer:
      return 'b';
    case ResourceClass::kShaderResource:
      return 't';
    case ResourceClass::kUnorderedAccess:
      return 'u';
  }
  return '?';
}

std::string ReadPipelineStatePart(std::span<const uint8_t> data, PipelineState& state) {
  ByteCursor cursor(data);
  uint32_t signature_elements = 0;
  std::string fault = ReadRuntimeInfo(cursor, state, signature_elements);
  if (fault.empty()) {
    fault = ReadBindings(cursor, state.bindings);
  }
  if (fault.empty()) {
    fault = SkipTable(cursor, 1, "string table");
  }
  if (fault.empty()) {
    fault = SkipTable(cursor, 4, "semantic index table");
  }
  if (fault.empty()) {
    fault = SkipSignatureElements(cursor, signature_elements);
  }
  return fault;
}

}  // namespace luxara::dxil
