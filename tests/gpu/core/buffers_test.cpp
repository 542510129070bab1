// Buffers through the core and the test-kernel runner.
#include <thread>
#include <vector>

#include "tests/gpu/core/gpu_core_fixture.h"
#include "tests/support/gpu/kernel_runner.h"
#include "tools/kernels/test_kernels.h"

namespace luxara::sim::gpu {
namespace {

using BuffersTest = GpuCoreTest;

// The run states only its inputs and result count, so RunKernelToBuffer has to work out the number
// of thread groups itself. Rounding 130 / 64 down would leave the last two values undoubled.
TEST_F(BuffersTest, KernelDoublesEveryValueOfABufferThatSpansSeveralGroups) {
  // 64 threads per group: 130 values need three groups, the last one partly idle.
  std::vector<float> inputs(130);
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Values run from -20 to 76.75 in steps of 0.75, all exact in a float, so the doubled results
    // can be compared with plain equality.
    inputs[i] = static_cast<float>(i) * 0.75f - 20.0f;
  }
  KernelRun run;
  run.inputs = inputs;
  run.result_count = inputs.size();
  const std::vector<float> results = RunKernelToBuffer(context(), TestKernel("double_values"), run);
  ASSERT_EQ(results.size(), inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(results[i], 2.0f * inputs[i]) << "value " << i;
  }
}

TEST_F(BuffersTest, UploadAtAnOffsetChangesOnlyThoseBytesAndNewBuffersReadZero) {
  const Buffer buffer = context().CreateBuffer(16 * sizeof(float));
  const std::vector<float> fresh = ReadbackAs<float>(context(), buffer);
  EXPECT_EQ(fresh, std::vector<float>(16, 0.0f));

  const std::vector<float> patch = {1.5f, -2.0f, 3.25f};
  // The offset is in bytes: 5 * 4 = 20, and the 12 bytes written cover floats 5 to 7. Floats 0 to
  // 4 and 8 to 15 must still read zero.
  context().Upload(buffer, std::as_bytes(std::span(patch)), 5 * sizeof(float));
  std::vector<float> expected(16, 0.0f);
  expected[5] = 1.5f;
  expected[6] = -2.0f;
  expected[7] = 3.25f;
  EXPECT_EQ(ReadbackAs<float>(context(), buffer), expected);
  context().Destroy(buffer);
}

TEST_F(BuffersTest, ConsecutiveDispatchesOfOneRunSeeEachOthersResults) {
  // The second dispatch reads what the first wrote: the barrier between them must hold.
  const Program program = context().CreateProgram(TestKernel("double_values"));
  // Each value goes a to b to c and doubles twice, 3 to 6 to 12. A second dispatch that missed the
  // first one's writes would not give four times the input.
  const Buffer a = BufferOf(std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f});
  const Buffer b = context().CreateBuffer(4 * sizeof(float));
  const Buffer c = context().CreateBuffer(4 * sizeof(float));
  const uint32_t in = BindingOf(RegisterClass::kTexture, 0);
  const uint32_t out = BindingOf(RegisterClass::kUnorderedAccess, 0);
  const std::vector<Dispatch> dispatches = {
      {program, {{in, a}, {out, b}}, {}, {1, 1, 1}},
      {program, {{in, b}, {out, c}}, {}, {1, 1, 1}},
  };
  context().Run(dispatches);
  EXPECT_EQ(ReadbackAs<float>(context(), c), (std::vector<float>{4.0f, 8.0f, 12.0f, 16.0f}));
  context().Destroy(program);
}

// The simulated device calls in from the game's render and present threads at once.
TEST_F(BuffersTest, RunsFromSeveralThreadsAtOnceKeepTheirOwnResults) {
  const Spirv kernel = TestKernel("double_values");
  constexpr int kThreads = 4;
  constexpr int kRunsPerThread = 10;
  // One slot per thread, so the counters need no lock; they are read only after every join.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop changes t, so it is captured by value. The references stay valid because the
    // threads are joined before the captured locals go out of scope.
    threads.emplace_back([&, t] {
      for (int run_index = 0; run_index < kRunsPerThread; ++run_index) {
        // The fill value is unique to each run: thread 2, run 7 uses 207 and expects 414, so
        // results taken from another run show up as wrong.
        const std::vector<float> inputs(70, static_cast<float>(100 * t + run_index));
        KernelRun run;
        run.inputs = inputs;
        run.result_count = inputs.size();
        for (const float result : RunKernelToBuffer(context(), kernel, run)) {
          wrong[t] += result != 2.0f * inputs[0];
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace luxara::sim::gpu
