// The injected block reaches a kernel as push constants, field i at byte 4i.
#include <vector>

#include "tests/gpu/core/gpu_core_fixture.h"
#include "tests/support/gpu/kernel_runner.h"
#include "tools/kernels/test_kernels.h"

namespace luxara::sim::gpu {
namespace {

constexpr size_t kInjectedFloats = 21;

using InjectedBlockTest = GpuCoreTest;

TEST_F(InjectedBlockTest, EveryFieldArrivesInDeclarationOrder) {
  const Spirv kernel = TestKernel("injected_fields");
  EXPECT_EQ(ReflectProgram(kernel).push_constant_bytes, kInjectedFloats * sizeof(float));

  std::vector<float> block(kInjectedFloats);
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = 1000.0f + 1.5f * static_cast<float>(i);  // distinct, so a shift would show
  }
  KernelRun run;
  run.result_count = kInjectedFloats;
  run.push_constants = std::as_bytes(std::span(block));
  EXPECT_EQ(RunKernelToBuffer(context(), kernel, run), block);
}

TEST_F(InjectedBlockTest, AZeroBlockReadsAsZeros) {
  const std::vector<float> block(kInjectedFloats, 0.0f);
  KernelRun run;
  run.result_count = kInjectedFloats;
  run.push_constants = std::as_bytes(std::span(block));
  EXPECT_EQ(RunKernelToBuffer(context(), TestKernel("injected_fields"), run), block);
}

}  // namespace
}  // namespace luxara::sim::gpu
