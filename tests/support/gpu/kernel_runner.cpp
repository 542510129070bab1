/*
 * Runs one compute kernel from start to finish: it builds the program, creates and binds the
 * buffers, dispatches enough groups to cover the results and reads the floats back. RunResources
 * owns what is created along the way and frees it on return or throw.
 */
#include "tests/support/gpu/kernel_runner.h"

#include <stdexcept>

namespace luxara::sim::gpu {
namespace {

// Frees the run's buffers and program however the run ends.
struct RunResources {
  ComputeContext& context;
  std::vector<Buffer> buffers;
  Program program;
  ~RunResources() {
    for (const Buffer buffer : buffers) {
      context.Destroy(buffer);
    }
    if (program.id != 0) {
      context.Destroy(program);
    }
  }
};

}  // namespace

std::vector<float> RunKernelToBuffer(ComputeContext& context, std::span<const uint32_t> spirv,
                                     const KernelRun& run) {
  if (run.result_count == 0) {
    throw GpuError("a kernel run needs at least one result");
  }
  RunResources resources{context, {}, {}};
  // Goes into resources at once, so a throw in a later step still frees it.
  resources.program = context.CreateProgram(spirv);
  const ProgramLayout& layout = context.LayoutOf(resources.program);

  Dispatch dispatch;
  dispatch.program = resources.program;
  dispatch.resources = run.extra_resources;
  dispatch.push_constants.assign(run.push_constants.begin(), run.push_constants.end());
  const Buffer results = context.CreateBuffer(run.result_count * sizeof(float));
  resources.buffers.push_back(results);
  dispatch.resources.push_back({BindingOf(RegisterClass::kUnorderedAccess, 0), results});
  if (!run.inputs.empty()) {
    const Buffer inputs = context.CreateBuffer(run.inputs.size_bytes());
    resources.buffers.push_back(inputs);
    context.Upload(inputs, std::as_bytes(run.inputs));
    dispatch.resources.push_back({BindingOf(RegisterClass::kTexture, 0), inputs});
  }
  const uint32_t group_width = layout.local_size[0];
  // Rounds up, so a partly filled group still runs: 65 results at a group width of 64 give 128 /
  // 64 = 2 groups.
  dispatch.groups[0] = static_cast<uint32_t>((run.result_count + group_width - 1) / group_width);
  context.Run(dispatch);
  return ReadbackAs<float>(context, results);
}

}  // namespace luxara::sim::gpu
