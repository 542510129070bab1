// Runs a test kernel that computes one float per thread into a buffer, the usual shape of a GPU
// test of a shared HLSL function: the kernel reads its inputs from
//   StructuredBuffer<float> inputs : register(t0);     // binding BindingOf(kTexture, 0)
// and writes its results to
//   RWStructuredBuffer<float> results : register(u0);  // binding BindingOf(kUnorderedAccess, 0)
// with the injected block, when it has one, as its push constants. The runner dispatches
// ceil(result_count / numthreads.x) groups, so the kernel must guard against indices past the end
// (the results buffer has exactly result_count floats).
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "sim/gpu/compute.h"

namespace luxara::sim::gpu {

struct KernelRun {
  std::span<const float> inputs;  // may be empty: no buffer is bound at t0 then
  size_t result_count = 0;
  std::span<const std::byte> push_constants;   // may be empty
  std::vector<BoundResource> extra_resources;  // anything else the kernel reads (b2, t5, s2, ...)
};

std::vector<float> RunKernelToBuffer(ComputeContext& context, std::span<const uint32_t> spirv,
                                     const KernelRun& run);

}  // namespace luxara::sim::gpu
