// A minimal SPIR-V reader: just enough of the module to build a descriptor set layout and a
// push-constant range, and to know the thread-group size. It walks the instruction stream once,
// collecting decorations, types and variables, then resolves what each variable is.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

#include "sim/gpu/compute.h"

namespace luxara::sim::gpu {
namespace {

// A module stored in the opposite byte order fails this comparison too, because words are never
// swapped.
constexpr uint32_t kSpirvMagic = 0x07230203;
constexpr size_t kHeaderWords = 5;

// The opcodes, decorations and storage classes the reader looks at.
enum Op : uint32_t {
  kOpExecutionMode = 16,
  kOpTypeInt = 21,
  kOpTypeFloat = 22,
  kOpTypeVector = 23,
  kOpTypeMatrix = 24,
  kOpTypeImage = 25,
  kOpTypeSampler = 26,
  kOpTypeSampledImage = 27,
  kOpTypeArray = 28,
  kOpTypeRuntimeArray = 29,
  kOpTypeStruct = 30,
  kOpTypePointer = 32,
  kOpConstant = 43,
  kOpVariable = 59,
  kOpDecorate = 71,
  kOpMemberDecorate = 72,
};
enum Decoration : uint32_t {
  kDecorationBlock = 2,
  kDecorationBufferBlock = 3,
  kDecorationArrayStride = 6,
  kDecorationMatrixStride = 7,
  kDecorationBinding = 33,
  kDecorationDescriptorSet = 34,
  kDecorationOffset = 35,
};
enum StorageClass : uint32_t {
  kUniformConstant = 0,
  kUniform = 2,
  kPushConstant = 9,
  kStorageBuffer = 12,
};
constexpr uint32_t kExecutionModeLocalSize = 17;
constexpr uint32_t kImageSampledStorage = 2;
constexpr uint32_t kDimBuffer = 5;

// Operand indices here are one lower than in the raw instruction, since the result id becomes the
// map key. For a pointer, operand 0 is the storage class and operand 1 the pointee.
struct Type {
  uint32_t opcode = 0;
  std::vector<uint32_t> operands;  // the words after the result id
};

// What Parse collects, keyed by SPIR-V id and left unresolved. Decorations come before the types
// and variables they describe, so lookups wait until the whole stream has been read.
struct Module {
  std::unordered_map<uint32_t, Type> types;
  std::unordered_map<uint32_t, uint32_t> constants;                        // id -> first value word
  std::unordered_map<uint32_t, std::map<uint32_t, uint32_t>> decorations;  // id -> {deco: value}
  // Struct id, then member index, then decoration, down to the value.
  std::unordered_map<uint32_t, std::map<uint32_t, std::map<uint32_t, uint32_t>>> member_decorations;
  struct Variable {
    uint32_t id;
    uint32_t pointer_type;
    uint32_t storage_class;
  };
  std::vector<Variable> variables;
  // Stays 1, 1, 1 when the module declares no LocalSize mode.
  uint32_t local_size[3] = {1, 1, 1};
};

[[noreturn]] void Malformed(const std::string& what) {
  throw GpuError("SPIR-V reflection: " + what);
}

// Checks only the magic number and instruction lengths. Ids that refer to nothing are caught
// later, when TypeOf or a decoration lookup needs them.
Module Parse(std::span<const uint32_t> words) {
  if (words.size() < kHeaderWords || words[0] != kSpirvMagic) {
    Malformed("not a SPIR-V module (no magic number)");
  }
  Module module;
  for (size_t at = kHeaderWords; at < words.size();) {
    // The first word packs the opcode in the low half and the word count, itself included, in the
    // high half: 0x00040015 is opcode 21 (OpTypeInt) with 4 words, so 3 operands.
    const uint32_t opcode = words[at] & 0xffff;
    const uint32_t count = words[at] >> 16;
    // A zero count would leave the loop at the same word forever.
    if (count == 0 || at + count > words.size()) {
      Malformed("instruction at word " + std::to_string(at) + " runs past the end");
    }
    const std::span<const uint32_t> operands = words.subspan(at + 1, count - 1);
    // Guards the direct indexing in the cases below; n counts operands without the opcode word.
    const auto need = [&](size_t n) {
      if (operands.size() < n) {
        Malformed("instruction " + std::to_string(opcode) + " is too short");
      }
    };
    switch (opcode) {
      case kOpExecutionMode:
        need(2);
        // The three sizes follow the entry point and the mode, hence five operands. Other modes
        // may be shorter, so that length is required only here.
        if (operands[1] == kExecutionModeLocalSize) {
          need(5);
          std::copy_n(operands.begin() + 2, 3, module.local_size);
        }
        break;
      case kOpTypeInt:
      case kOpTypeFloat:
      case kOpTypeVector:
      case kOpTypeMatrix:
      case kOpTypeImage:
      case kOpTypeSampler:
      case kOpTypeSampledImage:
      case kOpTypeArray:
      case kOpTypeRuntimeArray:
      case kOpTypeStruct:
      case kOpTypePointer:
        need(1);
        module.types[operands[0]] = Type{opcode, {operands.begin() + 1, operands.end()}};
        break;
      case kOpConstant:
        need(3);
        // Operands are type, result id, value. Only the first value word is kept, which is enough
        // for 32-bit array lengths.
        module.constants[operands[1]] = operands[2];
        break;
      case kOpVariable:
        need(3);
        module.variables.push_back({operands[1], operands[0], operands[2]});
        break;
      case kOpDecorate:
        need(2);
        // Decorations without a value, such as Block, store 0. Their presence in the map is what
        // counts, so test them with Decorated and not by value.
        module.decorations[operands[0]][operands[1]] = operands.size() > 2 ? operands[2] : 0;
        break;
      case kOpMemberDecorate:
        need(3);
        module.member_decorations[operands[0]][operands[1]][operands[2]] =
            operands.size() > 3 ? operands[3] : 0;
        break;
      // Unneeded instructions are skipped by their word count, so unknown opcodes do no harm.
      default:
        break;
    }
    at += count;
  }
  return module;
}

const Type& TypeOf(const Module& module, uint32_t id) {
  const auto found = module.types.find(id);
  if (found == module.types.end()) {
    Malformed("unknown type id " + std::to_string(id));
  }
  return found->second;
}

bool Decorated(const Module& module, uint32_t id, uint32_t decoration) {
  const auto found = module.decorations.find(id);
  return found != module.decorations.end() && found->second.contains(decoration);
}

// Call Decorated first: at() throws std::out_of_range, not GpuError, when the decoration is
// absent.
uint32_t DecorationValue(const Module& module, uint32_t id, uint32_t decoration) {
  return module.decorations.at(id).at(decoration);
}

// Unlike DecorationValue, reports a missing entry itself, because a block member without its
// layout cannot be sized.
uint32_t MemberDecoration(const Module& module, uint32_t struct_id, uint32_t member,
                          uint32_t decoration) {
  const auto found = module.member_decorations.find(struct_id);
  if (found == module.member_decorations.end() || !found->second.contains(member) ||
      !found->second.at(member).contains(decoration)) {
    Malformed("member " + std::to_string(member) + " of struct " + std::to_string(struct_id) +
              " lacks a layout decoration");
  }
  return found->second.at(member).at(decoration);
}

// Byte size of a type in an explicitly laid-out block (the push-constant block).
uint32_t SizeOf(const Module& module, uint32_t id) {
  const Type& type = TypeOf(module, id);
  switch (type.opcode) {
    case kOpTypeInt:
    case kOpTypeFloat:
      // The operand is the width in bits, so a 32-bit float gives 4 bytes.
      return type.operands.at(0) / 8;
    case kOpTypeVector:
      // Component size times count, without padding: three floats take 12 bytes.
      return SizeOf(module, type.operands.at(0)) * type.operands.at(1);
    case kOpTypeArray: {
      const auto length = module.constants.find(type.operands.at(1));
      if (length == module.constants.end() || !Decorated(module, id, kDecorationArrayStride)) {
        Malformed("array without a constant length or a stride");
      }
      // The stride already includes padding between elements, so 4 floats with a stride of 16 take
      // 64 bytes, not 16.
      return DecorationValue(module, id, kDecorationArrayStride) * length->second;
    }
    case kOpTypeStruct: {
      // Takes the furthest member end instead of a sum, since offsets may leave gaps. A float3 at
      // 0 ends at 12 and a float at 16 ends at 20, so the size is 20. An empty struct gives 0.
      uint32_t end = 0;
      for (uint32_t member = 0; member < type.operands.size(); ++member) {
        const uint32_t offset = MemberDecoration(module, id, member, kDecorationOffset);
        const Type& member_type = TypeOf(module, type.operands[member]);
        uint32_t size = 0;
        // The matrix stride is decorated on the struct member, not on the matrix type, so it must
        // be read here; SizeOf on a bare matrix throws.
        if (member_type.opcode == kOpTypeMatrix) {
          size = MemberDecoration(module, id, member, kDecorationMatrixStride) *
                 member_type.operands.at(1);
        } else {
          size = SizeOf(module, type.operands[member]);
        }
        end = std::max(end, offset + size);
      }
      return end;
    }
    default:
      Malformed("type " + std::to_string(type.opcode) + " has no size in a block");
  }
}

// Picks the descriptor kind from the storage class first, then from the pointee's decorations or
// opcode. Anything it cannot classify throws.
DescriptorKind KindOf(const Module& module, uint32_t storage_class, uint32_t pointee_id) {
  const Type& pointee = TypeOf(module, pointee_id);
  // Must come before the storage class tests, or an array of storage buffers would pass as a
  // single one.
  if (pointee.opcode == kOpTypeArray || pointee.opcode == kOpTypeRuntimeArray) {
    Malformed("arrays of descriptors are not supported");
  }
  if (storage_class == kStorageBuffer) {
    return DescriptorKind::kStorageBuffer;
  }
  if (storage_class == kUniform) {
    // Storage buffers have two encodings: the StorageBuffer class above, or the Uniform class with
    // a BufferBlock struct as here.
    if (Decorated(module, pointee_id, kDecorationBufferBlock)) {
      return DescriptorKind::kStorageBuffer;
    }
    if (Decorated(module, pointee_id, kDecorationBlock)) {
      return DescriptorKind::kUniformBuffer;
    }
    Malformed("uniform variable of a struct that is neither Block nor BufferBlock");
  }
  // ReflectProgram passes no push constants here, so only UniformConstant variables remain, told
  // apart by type.
  switch (pointee.opcode) {
    case kOpTypeSampler:
      return DescriptorKind::kSampler;
    case kOpTypeImage:
      if (pointee.operands.at(1) == kDimBuffer) {
        Malformed("typed buffers (Buffer<T>, RWBuffer<T>) are not supported");
      }
      // Operand 5 is the image's Sampled field, where 2 marks an image used without a sampler, for
      // reads and writes.
      return pointee.operands.at(5) == kImageSampledStorage ? DescriptorKind::kStorageImage
                                                            : DescriptorKind::kSampledImage;
    default:
      Malformed("resource variable of unsupported type " + std::to_string(pointee.opcode));
  }
}

}  // namespace

Spirv SpirvFromBytes(const uint8_t* bytes, size_t size) {
  if (size % sizeof(uint32_t) != 0) {
    throw GpuError("SPIR-V of " + std::to_string(size) + " bytes is not a whole number of words");
  }
  Spirv words(size / sizeof(uint32_t));
  // Copying instead of casting the pointer means the bytes need no 4-byte alignment.
  std::memcpy(words.data(), bytes, size);
  return words;
}

// Turns the parsed module into the layout: each resource variable becomes one binding, while the
// push-constant block contributes only its size.
ProgramLayout ReflectProgram(std::span<const uint32_t> spirv) {
  const Module module = Parse(spirv);
  ProgramLayout layout;
  std::copy_n(module.local_size, 3, layout.local_size);
  for (const Module::Variable& variable : module.variables) {
    const uint32_t storage = variable.storage_class;
    // Other classes, such as shader inputs and workgroup memory, take no descriptor.
    if (storage != kUniformConstant && storage != kUniform && storage != kStorageBuffer &&
        storage != kPushConstant) {
      continue;
    }
    const Type& pointer = TypeOf(module, variable.pointer_type);
    if (pointer.opcode != kOpTypePointer) {
      Malformed("variable " + std::to_string(variable.id) + " is not of a pointer type");
    }
    // Variables are declared through a pointer type; the resource's own type is what it points to.
    const uint32_t pointee = pointer.operands.at(1);
    if (storage == kPushConstant) {
      layout.push_constant_bytes = SizeOf(module, pointee);
      // Push constants have no set or binding, so they must leave before the binding check below.
      continue;
    }
    if (!Decorated(module, variable.id, kDecorationBinding)) {
      Malformed("resource variable " + std::to_string(variable.id) + " has no binding");
    }
    ProgramBinding binding;
    // A missing set falls back to 0, while a missing binding is an error.
    binding.set = Decorated(module, variable.id, kDecorationDescriptorSet)
                      ? DecorationValue(module, variable.id, kDecorationDescriptorSet)
                      : 0;
    binding.binding = DecorationValue(module, variable.id, kDecorationBinding);
    binding.kind = KindOf(module, storage, pointee);
    layout.bindings.push_back(binding);
  }
  // Makes the order independent of declaration order: (set 1, binding 0), (0, 5), (0, 2) become
  // (0, 2), (0, 5), (1, 0).
  std::sort(layout.bindings.begin(), layout.bindings.end(),
            [](const ProgramBinding& a, const ProgramBinding& b) {
              return a.set != b.set ? a.set < b.set : a.binding < b.binding;
            });
  return layout;
}

}  // namespace luxara::sim::gpu
