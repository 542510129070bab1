// The test kernels compiled into the running test executable by luxara_gpu_test_kernels
// (shaders/CMakeLists.txt says how to add one).
#pragma once

#include <string>
#include <string_view>

#include "shaders/embedded.h"
#include "sim/gpu/compute.h"

namespace luxara::sim::gpu {

// Defined by the source the build generates for the executable.
std::span<const shaders::EmbeddedProgram> TestKernels();

// The SPIR-V of the kernel built from <name>.hlsl; throws GpuError if there is none.
inline Spirv TestKernel(std::string_view name) {
  const shaders::EmbeddedProgram* kernel =
      shaders::FindProgram(TestKernels(), name, shaders::BytecodeFormat::kSpirv);
  if (kernel == nullptr) {
    throw GpuError("no test kernel named " + std::string(name));
  }
  return SpirvFromBytes(kernel->bytes, kernel->size);
}

}  // namespace luxara::sim::gpu
