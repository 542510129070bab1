// The simulation's compute core: one Vulkan device that runs compute programs compiled from HLSL
// to SPIR-V. Buffers, 2D/3D textures, samplers and programs are small handles owned by the
// context; every call that touches the GPU finishes before it returns, so callers never deal with
// fences or barriers. The simulated D3D12 device is built on top of this.
//
// Register-to-binding map: every program is compiled with one fixed shift per register class
// (chosen once in shaders/CMakeLists.txt), all in descriptor set 0, so a D3D12 register names
// its Vulkan binding directly: BindingOf(RegisterClass::kTexture, 5) is 69. The injected block
// at b13, space 50 is a push-constant block and takes no binding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "generated/binding_shifts.h"

namespace luxara::sim::gpu {

// The D3D12 register letters: b, s, u, t.
enum class RegisterClass { kConstantBuffer, kSampler, kUnorderedAccess, kTexture };

inline constexpr uint32_t kDescriptorSet = 0;
inline constexpr uint32_t kMaxPushConstantBytes = 128;

constexpr uint32_t BindingOf(RegisterClass register_class, uint32_t register_index) {
  switch (register_class) {
    case RegisterClass::kConstantBuffer:
      return kConstantBufferBindingShift + register_index;
    case RegisterClass::kSampler:
      return kSamplerBindingShift + register_index;
    case RegisterClass::kUnorderedAccess:
      return kUnorderedAccessBindingShift + register_index;
    case RegisterClass::kTexture:
      return kTextureBindingShift + register_index;
  }
  return 0;
}

// Thrown for failures of the GPU itself or misuse of the core (a wrong handle, a size mismatch).
// The message says what was being done and, for Vulkan failures, the VkResult.
class GpuError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Format {
  kR32G32B32A32Float,
  kR16G16B16A16Float,
  kR8G8B8A8Unorm,
  kR10G10B10A2Unorm,
  kR32Float,
};
uint32_t BytesPerTexel(Format format);

enum class TextureDimension { k2D, k3D };

struct Extent {
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t depth = 1;
};

struct TextureDesc {
  TextureDimension dimension = TextureDimension::k2D;
  Format format = Format::kR32G32B32A32Float;
  Extent extent;
};

enum class Filter { kPoint, kLinear };
enum class AddressMode { kClamp, kWrap };

struct SamplerDesc {
  Filter filter = Filter::kLinear;
  AddressMode address = AddressMode::kClamp;
};

// Handles. Zero is never a valid id; a handle stays valid until Destroy or the context ends.
struct Buffer {
  uint32_t id = 0;
};
struct Texture {
  uint32_t id = 0;
};
struct Sampler {
  uint32_t id = 0;
};
struct Program {
  uint32_t id = 0;
};

// SPIR-V words. Embedded byte arrays are copied into words first (SpirvFromBytes) so that their
// alignment never matters.
using Spirv = std::vector<uint32_t>;
Spirv SpirvFromBytes(const uint8_t* bytes, size_t size);

// What a descriptor of a program expects, read from its SPIR-V.
enum class DescriptorKind {
  kUniformBuffer,  // cbuffer
  kStorageBuffer,  // StructuredBuffer, RWStructuredBuffer, ByteAddressBuffer
  kSampler,        // SamplerState
  kSampledImage,   // Texture2D, Texture3D
  kStorageImage,   // RWTexture2D, RWTexture3D
};

struct ProgramBinding {
  uint32_t set = 0;
  uint32_t binding = 0;
  DescriptorKind kind = DescriptorKind::kUniformBuffer;
};

struct ProgramLayout {
  std::vector<ProgramBinding> bindings;  // sorted by binding
  uint32_t push_constant_bytes = 0;      // size of the push-constant block, 0 if none
  uint32_t local_size[3] = {1, 1, 1};    // numthreads
};

// Reads the layout from SPIR-V: descriptor set, binding and kind of every resource variable,
// the push-constant block size and the thread-group size. Throws GpuError on malformed input.
ProgramLayout ReflectProgram(std::span<const uint32_t> spirv);

// One resource bound for a dispatch. The program's layout decides how it is viewed: a texture
// at a sampled-image binding is read through a sampled view, at a storage-image binding it is
// written through a storage view; a buffer serves uniform and storage bindings alike.
// glslang 12 declares every RWTexture<float4> with the image format Rgba32f (it cannot say
// "unknown"); lavapipe converts the stored value to the view's format, as a D3D12 typed UAV
// does, and the validation layer accepts it.
struct BoundResource {
  uint32_t binding = 0;
  std::variant<Buffer, Texture, Sampler> resource;
};

struct Dispatch {
  Program program;
  std::vector<BoundResource> resources;
  std::vector<std::byte> push_constants;  // exactly the program's block, from offset 0
  uint32_t groups[3] = {1, 1, 1};
};

struct OpenOptions {
  // Enables VK_LAYER_KHRONOS_validation and counts its errors. Defaults to the environment:
  // on when LUXARA_VK_VALIDATION is set to anything but "0".
  bool validation = ValidationRequestedByEnvironment();
  static bool ValidationRequestedByEnvironment();
};

class ComputeContext;

// Either a context or the reason there is none (no Vulkan loader, no device, no compute queue).
struct OpenResult {
  std::unique_ptr<ComputeContext> context;
  std::string error;
};

class ComputeContext {
 public:
  // Opens the first discrete or integrated GPU, else any other device (lavapipe "llvmpipe").
  // Never throws: a machine without Vulkan gives an empty context and the reason.
  static OpenResult Open(const OpenOptions& options = {});

  ~ComputeContext();
  ComputeContext(const ComputeContext&) = delete;
  ComputeContext& operator=(const ComputeContext&) = delete;

  std::string DeviceName() const;

  Buffer CreateBuffer(size_t size);
  void Upload(Buffer buffer, std::span<const std::byte> bytes, size_t offset = 0);
  std::vector<std::byte> Readback(Buffer buffer);

  Texture CreateTexture(const TextureDesc& desc);
  // Whole-texture transfers, texels tightly packed: x fastest, then y, then z.
  void Upload(Texture texture, std::span<const std::byte> texels);
  std::vector<std::byte> Readback(Texture texture);
  TextureDesc DescOf(Texture texture) const;
  // The whole of `source` into `dest`, on the GPU; both of one description.
  void Copy(Texture source, Texture dest);

  Sampler CreateSampler(const SamplerDesc& desc);

  // Builds a compute pipeline with entry point "main" and a descriptor set layout reflected from
  // the SPIR-V.
  Program CreateProgram(std::span<const uint32_t> spirv);
  const ProgramLayout& LayoutOf(Program program) const;

  // Records the dispatches in order, with a full barrier between each, submits and waits.
  void Run(std::span<const Dispatch> dispatches);
  void Run(const Dispatch& dispatch) { Run(std::span<const Dispatch>(&dispatch, 1)); }

  void Destroy(Buffer buffer);
  void Destroy(Texture texture);
  void Destroy(Sampler sampler);
  void Destroy(Program program);

  // Error messages of the validation layer since this context opened (empty without validation).
  size_t ValidationErrorCount() const;
  std::vector<std::string> ValidationMessages() const;
  // Errors counted by every context of the process, including those reported while a context
  // was being destroyed, when no test can ask it any more.
  static size_t ProcessValidationErrorCount();

  struct State;

 private:
  explicit ComputeContext(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Typed convenience over the byte transfers.
template <class T>
std::vector<T> ReadbackAs(ComputeContext& context, Buffer buffer) {
  const std::vector<std::byte> bytes = context.Readback(buffer);
  std::vector<T> values(bytes.size() / sizeof(T));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
  return values;
}

}  // namespace luxara::sim::gpu
