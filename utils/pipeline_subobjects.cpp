/*
 * Makes deep copies of pipeline subobject arrays and works out the shader stage and pipeline kind
 * that subobjects stand for. CopyAll does the copying for both owners: SubobjectCopy keeps the
 * entries in a vector and frees their data when destroyed, while ClonePipelineSubobjects returns a
 * raw array that must go to DestroyPipelineSubobjects. CopyData and FreeData choose by subobject
 * type in the same way, so a type handled in one must be handled alike in the other. A copy that
 * fails part way frees what it made and rethrows.
 */
#include "utils/pipeline_subobjects.h"
#include "utils/stage_bits.h"

#include <cstring>
#include <new>

namespace luxara::utils::pipeline {
namespace {

using reshade::api::input_element;
using reshade::api::pipeline_subobject;
using reshade::api::pipeline_subobject_type;
using reshade::api::shader_desc;

uint32_t TypeNumber(pipeline_subobject_type type) {
  return static_cast<uint32_t>(type);
}

// Types 1 to 6 are vertex to compute, 20 and 21 amplification and mesh. The ray-tracing shaders,
// 22 to 27, are left out here, so ShaderWithCode returns null for them although they carry a
// description.
bool IsHashedShader(uint32_t type) {
  return (type >= 1 && type <= 6) || type == 20 || type == 21;
}

// Shader subobjects of every kind, ray-tracing shaders included, carry a shader_desc.
bool CarriesShaderDesc(uint32_t type) {
  return (type >= 1 && type <= 6) || (type >= 20 && type <= 27);
}

// Bytes per element of the plain state subobjects; 0 for types whose data is not copied.
size_t PlainElementSize(uint32_t type) {
  // CopyData multiplies this size by the subobject's count, so each number must equal the size of
  // the host's element. Three render target formats (type 14) make 4 * 3 = 12 bytes. A 0 also
  // tells OwnsData that the block is not the copy's to free.
  switch (type) {
    case 9:
      return 268;  // blend state
    case 10:
      return 32;  // rasterizer state
    case 11:
      return 48;  // depth-stencil state
    case 28:
    case 29:
      return 16;  // libraries, shader groups
    case 8:
    case 30:
    case 31:
    case 32:
    case 33:
      return 4;
    default:
      return (type >= 12 && type <= 19) ? 4 : 0;
  }
}

void* Allocate(size_t bytes) {
  // A size of 0 is raised to 1, so that an empty request still gets a block of its own and null
  // can be read as failure.
  void* memory = platform::HeapAllocZeroed(bytes == 0 ? 1 : bytes);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}

void* CopyBytes(const void* source, size_t bytes) {
  void* copy = Allocate(bytes);
  // A null source leaves the block zeroed.
  if (source != nullptr && bytes != 0) {
    std::memcpy(copy, source, bytes);
  }
  return copy;
}

char* CopyString(const char* text) {
  // An empty string becomes null, unlike an input element's semantic, which is copied even when
  // empty.
  if (text == nullptr || text[0] == '\0') {
    return nullptr;
  }
  return static_cast<char*>(CopyBytes(text, std::strlen(text) + 1));
}

void FreeShaderDesc(shader_desc* desc) {
  platform::HeapFree(const_cast<void*>(desc->code));
  platform::HeapFree(const_cast<char*>(desc->entry_point));
  platform::HeapFree(const_cast<uint32_t*>(desc->spec_constant_ids));
  platform::HeapFree(const_cast<uint32_t*>(desc->spec_constant_values));
  platform::HeapFree(desc);
}

// Copies the shader description, its bytecode, its entry point and its specialisation
// constants, so that nothing of the copy points into the game's memory.
shader_desc* CopyShaderDesc(const shader_desc& source) {
  auto* copy = static_cast<shader_desc*>(CopyBytes(&source, sizeof(shader_desc)));
  // The byte copy above brought over the source's pointers. They are cleared before anything can
  // throw, or FreeShaderDesc in the catch would free memory that the copy does not own.
  copy->code = nullptr;
  copy->entry_point = nullptr;
  copy->spec_constant_ids = nullptr;
  copy->spec_constant_values = nullptr;
  try {
    if (source.code != nullptr && source.code_size != 0) {
      copy->code = CopyBytes(source.code, source.code_size);
    }
    copy->entry_point = CopyString(source.entry_point);
    const size_t constants = source.spec_constants * sizeof(uint32_t);
    if (source.spec_constant_ids != nullptr && constants != 0) {
      copy->spec_constant_ids =
          static_cast<uint32_t*>(CopyBytes(source.spec_constant_ids, constants));
    }
    if (source.spec_constant_values != nullptr && constants != 0) {
      copy->spec_constant_values =
          static_cast<uint32_t*>(CopyBytes(source.spec_constant_values, constants));
    }
  } catch (...) {
    FreeShaderDesc(copy);
    throw;
  }
  return copy;
}

void FreeInputLayout(input_element* elements, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    platform::HeapFree(const_cast<char*>(elements[i].semantic));
  }
  platform::HeapFree(elements);
}

input_element* CopyInputLayout(const input_element* source, uint32_t count) {
  auto* copy = static_cast<input_element*>(CopyBytes(source, sizeof(input_element) * count));
  // All semantics are cleared before the first is copied: on failure FreeInputLayout walks every
  // element, including those not yet reached, and must not find a source pointer there.
  for (uint32_t i = 0; i < count; ++i) {
    copy[i].semantic = nullptr;
  }
  try {
    for (uint32_t i = 0; i < count; ++i) {
      if (source[i].semantic != nullptr) {
        copy[i].semantic =
            static_cast<char*>(CopyBytes(source[i].semantic, std::strlen(source[i].semantic) + 1));
      }
    }
  } catch (...) {
    FreeInputLayout(copy, count);
    throw;
  }
  return copy;
}

// Whether the copy owns the data block of a subobject of this type.
bool OwnsData(uint32_t type) {
  return CarriesShaderDesc(type) || type == 7 || PlainElementSize(type) != 0;
}

void* CopyData(const pipeline_subobject& source) {
  const uint32_t type = TypeNumber(source.type);
  // A null pointer, or one of a type that is not copied, is passed on as it is, and FreeData skips
  // it by the same test.
  if (source.data == nullptr || !OwnsData(type)) {
    return source.data;
  }
  if (CarriesShaderDesc(type)) {
    return CopyShaderDesc(*static_cast<const shader_desc*>(source.data));
  }
  if (type == 7) {
    return CopyInputLayout(static_cast<const input_element*>(source.data), source.count);
  }
  return CopyBytes(source.data, PlainElementSize(type) * source.count);
}

void FreeData(const pipeline_subobject& subobject) {
  const uint32_t type = TypeNumber(subobject.type);
  if (subobject.data == nullptr || !OwnsData(type)) {
    return;
  }
  if (CarriesShaderDesc(type)) {
    FreeShaderDesc(static_cast<shader_desc*>(subobject.data));
  } else if (type == 7) {
    FreeInputLayout(static_cast<input_element*>(subobject.data), subobject.count);
  } else {
    platform::HeapFree(subobject.data);
  }
}

// Copies every subobject into `target`, whose entries start with null data; on failure frees
// what was copied and rethrows.
void CopyAll(const pipeline_subobject* source, uint32_t count, pipeline_subobject* target) {
  uint32_t copied = 0;
  try {
    for (; copied < count; ++copied) {
      target[copied] = source[copied];
      // The assignment above copied the source's data pointer too. Clearing it first means that a
      // throw from CopyData leaves no borrowed pointer in the entry.
      target[copied].data = nullptr;
      target[copied].data = CopyData(source[copied]);
    }
  } catch (...) {
    // Entry `copied` is the one that failed and holds null, so only the entries before it are
    // freed. Their pointers are left dangling, so the caller must drop the array without freeing
    // its data again.
    for (uint32_t i = 0; i < copied; ++i) {
      FreeData(target[i]);
    }
    throw;
  }
}

}  // namespace

// The result indexes arrays laid out in kShaderStages order, such as
// PipelineDetails::stage_entries.
std::optional<uint32_t> StagePosition(uint32_t stage) {
  for (uint32_t i = 0; i < kStageCount; ++i) {
    if (kShaderStages[i] == stage) {
      return i;
    }
  }
  return std::nullopt;
}

uint32_t ShaderStageOf(pipeline_subobject_type type) {
  const uint32_t number = TypeNumber(type);
  // Pixel is number 5, so it gets the vertex bit shifted left by 4.
  if (number >= 1 && number <= 5) {
    // Vertex to pixel: the five stage bits in subobject order.
    return stage_bits::kVertex << (number - 1);
  }
  switch (number) {
    case 6:
      return stage_bits::kCompute;
    case 20:
      return stage_bits::kAmplification;
    case 21:
      return stage_bits::kMesh;
    default:
      return 0;
  }
}

// The result points into the subobject itself, so a write through it changes the description that
// the subobject's holder sees.
shader_desc* ShaderWithCode(const pipeline_subobject& subobject) {
  if (!IsHashedShader(TypeNumber(subobject.type)) || subobject.data == nullptr) {
    return nullptr;
  }
  auto* desc = static_cast<shader_desc*>(subobject.data);
  return (desc->code != nullptr && desc->code_size != 0) ? desc : nullptr;
}

// Types that fit several kinds, such as 18 and 30 to 33, are passed over. The others must agree: a
// vertex shader (1) beside a compute shader (6) gives kUnknown at once, as does a list with no
// telling type.
PipelineKind KindOf(uint32_t count, const pipeline_subobject* subobjects) {
  auto class_of = [](uint32_t type) {
    if (type == 6) {
      return PipelineKind::kCompute;
    }
    if ((type >= 1 && type <= 5) || (type >= 7 && type <= 17) || (type >= 19 && type <= 21)) {
      return PipelineKind::kGraphics;
    }
    if (type >= 22 && type <= 29) {
      return PipelineKind::kRayTracing;
    }
    return PipelineKind::kUnknown;
  };
  PipelineKind kind = PipelineKind::kUnknown;
  for (uint32_t i = 0; i < count; ++i) {
    const PipelineKind found = class_of(TypeNumber(subobjects[i].type));
    if (found == PipelineKind::kUnknown) {
      continue;
    }
    if (kind == PipelineKind::kUnknown) {
      kind = found;
    } else if (kind != found) {
      return PipelineKind::kUnknown;
    }
  }
  return kind;
}

SubobjectCopy::SubobjectCopy(uint32_t count, const pipeline_subobject* subobjects) {
  if (count == 0 || subobjects == nullptr) {
    return;
  }
  subobjects_.resize(count);
  try {
    CopyAll(subobjects, count, subobjects_.data());
  } catch (...) {
    // CopyAll has already freed the data, so the entries are only dropped; Clear would free them a
    // second time.
    subobjects_.clear();
    throw;
  }
}

SubobjectCopy::~SubobjectCopy() {
  Clear();
}

SubobjectCopy::SubobjectCopy(SubobjectCopy&& other) noexcept
    : subobjects_(std::move(other.subobjects_)) {
  // Makes certain that the source holds no entries, since its destructor would otherwise free the
  // blocks that now belong here.
  other.subobjects_.clear();
}

SubobjectCopy& SubobjectCopy::operator=(SubobjectCopy&& other) noexcept {
  // Without this test a self-assignment would free the very data it is meant to keep.
  if (this != &other) {
    Clear();
    subobjects_ = std::move(other.subobjects_);
    other.subobjects_.clear();
  }
  return *this;
}

bool SubobjectCopy::ReplaceShaderCode(uint32_t index, const void* code, size_t size,
                                      bool main_entry_point) {
  if (index >= subobjects_.size() || subobjects_[index].data == nullptr ||
      !CarriesShaderDesc(TypeNumber(subobjects_[index].type))) {
    return false;
  }
  auto* desc = static_cast<shader_desc*>(subobjects_[index].data);
  // Both new blocks are made before the old ones are freed. A failed allocation thus leaves the
  // old shader whole, and `code` may even point into the block being replaced.
  void* new_code = CopyBytes(code, size);
  char* entry_point = nullptr;
  try {
    // Without main_entry_point the entry point becomes null; the old name is not kept.
    entry_point = main_entry_point ? CopyString("main") : nullptr;
  } catch (...) {
    platform::HeapFree(new_code);
    throw;
  }
  platform::HeapFree(const_cast<void*>(desc->code));
  platform::HeapFree(const_cast<char*>(desc->entry_point));
  desc->code = new_code;
  desc->code_size = size;
  desc->entry_point = entry_point;
  return true;
}

void SubobjectCopy::Clear() {
  for (const pipeline_subobject& subobject : subobjects_) {
    FreeData(subobject);
  }
  subobjects_.clear();
}

pipeline_subobject* ClonePipelineSubobjects(const pipeline_subobject* subobjects, uint32_t count) {
  // A count of 0 still yields a non-null block, which has to be released like any other.
  auto* copy = static_cast<pipeline_subobject*>(Allocate(sizeof(pipeline_subobject) * count));
  try {
    CopyAll(subobjects, count, copy);
  } catch (...) {
    // Only the array is left to free here, as CopyAll has released the data of its entries.
    platform::HeapFree(copy);
    throw;
  }
  return copy;
}

// The count must be the one the array was cloned with: a smaller one leaks the data of the
// remaining entries, a larger one reads past the end.
void DestroyPipelineSubobjects(pipeline_subobject* subobjects, uint32_t count) {
  if (subobjects == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < count; ++i) {
    FreeData(subobjects[i]);
  }
  platform::HeapFree(subobjects);
}

}  // namespace luxara::utils::pipeline
