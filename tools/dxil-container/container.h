// What a DXIL container holds, as the reader decodes it (tools/dxil-container/container_reader.h).
// Spans point into the bytes that were read: keep them alive while the container is used.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/dxil-container/container_digest.h"

namespace luxara::dxil {

// A part's four-character code as the container stores it: the first character in the low byte.
constexpr uint32_t FourCc(const char (&code)[5]) {
  return uint32_t{static_cast<uint8_t>(code[0])} | uint32_t{static_cast<uint8_t>(code[1])} << 8 |
         uint32_t{static_cast<uint8_t>(code[2])} << 16 |
         uint32_t{static_cast<uint8_t>(code[3])} << 24;
}
inline constexpr uint32_t kProgramPart = FourCc("DXIL");
inline constexpr uint32_t kPipelineStatePart = FourCc("PSV0");

// The four characters, with any byte outside printable ASCII shown as '?'.
std::string FourCcText(uint32_t fourcc);

struct Part {
  uint32_t fourcc;
  uint32_t offset;  // of the part's header (code and size) from the container's start
  std::span<const uint8_t> data;
};

// The DXIL part: the program header and the LLVM bitcode it wraps.
struct ProgramHeader {
  uint32_t shader_kind;  // 5: compute
  uint32_t shader_model_major;
  uint32_t shader_model_minor;
  uint32_t dxil_version;  // major in bits 8-15, minor in bits 0-7
  std::span<const uint8_t> bitcode;
};

// The register class a binding needs in the root signature.
enum class ResourceClass { kSampler, kConstantBuffer, kShaderResource, kUnorderedAccess };
const char* ResourceClassName(ResourceClass resource_class);
// The register letter of the class: s, b, t or u.
char RegisterLetter(ResourceClass resource_class);

// Upper register of a binding whose array has no fixed size.
inline constexpr uint32_t kUnboundedRegister = 0xFFFFFFFF;

struct ResourceBinding {
  uint32_t type;  // 1 sampler, 2 constant buffer, 3-5 shader resource, 6-9 unordered access
  ResourceClass resource_class;
  uint32_t space;
  uint32_t lower_register;
  uint32_t upper_register;  // inclusive; kUnboundedRegister for an unsized array
  // The resource's shape (2 texture 2D, 4 texture 3D, 11 raw buffer, ...); 0 when the part's
  // records are of the first version, which do not carry it.
  uint32_t kind;
};

inline constexpr uint8_t kComputeStage = 5;

// PSV0, the runtime's summary of the program.
struct PipelineState {
  uint8_t shader_stage;
  // Present when the runtime information is large enough to carry it.
  std::optional<std::array<uint32_t, 3>> thread_group;
  std::vector<ResourceBinding> bindings;
};

struct Container {
  Digest digest;
  uint16_t major_version;
  uint16_t minor_version;
  uint32_t total_size;
  std::vector<Part> parts;  // in the order of the part table
  ProgramHeader program;
  PipelineState pipeline_state;
};

}  // namespace luxara::dxil
