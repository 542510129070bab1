// The trackers' hot paths, each beside one bare shared-lock lookup in the sharded map in the
// same run: a bind of a pipeline with no replacement, a dispatch whose pipeline has no handler,
// a dispatch whose one handler does nothing, a bind of a resolved replaced pipeline, and the CRC-32
// of a 100 KB program against zlib's call alone. A counting operator new reports the allocations
// per iteration of each.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "bench/support/allocations.h"
#include "bench/support/host_objects.h"
#include "sim/device/unsimulated.h"
#include "utils/command_action.h"
#include "utils/pipeline.h"
#include "utils/shader.h"
#include "utils/shader_hash.h"
#include "utils/sharded_map.h"
#include "utils/state.h"
#include "utils/use_reason.h"

namespace {

namespace api = reshade::api;
using namespace luxara;

constexpr int64_t kPipelines = 1000;

using bench::HandleOf;

class BenchDevice final : public sim::UnsimulatedDevice {
 public:
  api::device_api get_api() const override { return api::device_api::d3d12; }
  bool create_pipeline(api::pipeline_layout, uint32_t, const api::pipeline_subobject*,
                       api::pipeline* out) override {
    *out = {next_ += 0x40};
    return true;
  }
  void destroy_pipeline(api::pipeline) override {}

 private:
  uint64_t next_ = 0x5000000000ull;
};

class BenchCommandList final : public bench::WithPrivateData<sim::UnsimulatedCommandList> {
 public:
  explicit BenchCommandList(api::device* device) : device_(device) {}
  api::device* get_device() override { return device_; }
  void bind_pipeline(api::pipeline_stage, api::pipeline pipeline) override {
    benchmark::DoNotOptimize(pipeline);
  }

 private:
  api::device* device_;
};

void NoOpHandler(utils::command_action::CommandAction&, uint64_t,
                 utils::command_action::CommandResult&) {}

// The engine attached as the injection module attaches it, with pipelines of three sorts:
// plain ones, one whose program has a runtime replacement and one with a dispatch handler.
struct Engine {
  Engine() {
    utils::shader::AddRuntimeShader(utils::ShaderHash(replaced.data(), replaced.size()),
                                    {replacement.data(), replacement.size()});
    utils::command_action::RegisterShaderHandler(utils::ShaderHash(handled.data(), handled.size()),
                                                 utils::command_action::kDispatch, &NoOpHandler, 1,
                                                 1);
    utils::shader::Use(utils::kAttach);
    utils::command_action::Use(utils::kAttach);
    utils::shader::OnInitDevice(&device);
    for (int64_t i = 0; i < kPipelines; ++i) {
      Create(HandleOf(i), plain);
    }
    Create(kReplaced, replaced);
    Create(kHandled, handled);
    utils::state::OnInitCommandList(&cmd);
  }

  void Create(uint64_t handle, const std::vector<uint8_t>& code) {
    api::shader_desc desc{code.data(), code.size(), nullptr, 0, nullptr, nullptr};
    api::pipeline_subobject subobject{api::pipeline_subobject_type::compute_shader, 1, &desc};
    utils::pipeline::OnInitPipeline(&device, {0}, 1, &subobject, {handle});
  }

  static std::vector<uint8_t> Code(uint8_t seed, size_t size) {
    std::vector<uint8_t> code(size);
    for (size_t i = 0; i < size; ++i) {
      code[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    }
    return code;
  }

  static constexpr uint64_t kReplaced = 0x7ff700000040ull;
  static constexpr uint64_t kHandled = 0x7ff700000080ull;
  std::vector<uint8_t> plain = Code(1, 4096);
  std::vector<uint8_t> replaced = Code(2, 4096);
  std::vector<uint8_t> handled = Code(3, 4096);
  std::vector<uint8_t> replacement = bench::AsSpirv(Code(4, 4096));
  BenchDevice device;
  BenchCommandList cmd{&device};
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

void BM_SharedLockLookup(benchmark::State& state) {
  bench::MeasureSharedLockLookup(state);
}
BENCHMARK(BM_SharedLockLookup);

void BM_BindWithoutReplacement(benchmark::State& state) {
  Engine& engine = TheEngine();
  const api::pipeline pipeline{HandleOf(17)};
  // The first bind resolves the record; steady state is what the game pays.
  utils::pipeline::OnBindPipeline(&engine.cmd, api::pipeline_stage::compute_shader, pipeline);
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    utils::pipeline::OnBindPipeline(&engine.cmd, api::pipeline_stage::compute_shader, pipeline);
  }
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_BindWithoutReplacement);

void BM_DispatchWithoutRegistration(benchmark::State& state) {
  Engine& engine = TheEngine();
  utils::pipeline::OnBindPipeline(&engine.cmd, api::pipeline_stage::compute_shader, {HandleOf(17)});
  utils::command_action::OnDispatch(&engine.cmd, 1, 1, 1);
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(utils::command_action::OnDispatch(&engine.cmd, 1, 1, 1));
  }
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_DispatchWithoutRegistration);

// Beside it: the module's own part of a handled dispatch, with a handler that does nothing.
void BM_DispatchWithNoOpHandler(benchmark::State& state) {
  Engine& engine = TheEngine();
  utils::pipeline::OnBindPipeline(&engine.cmd, api::pipeline_stage::compute_shader,
                                  {Engine::kHandled});
  utils::command_action::OnDispatch(&engine.cmd, 1, 1, 1);
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(utils::command_action::OnDispatch(&engine.cmd, 1, 1, 1));
  }
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_DispatchWithNoOpHandler);

void BM_BindResolvedReplacement(benchmark::State& state) {
  Engine& engine = TheEngine();
  const api::pipeline pipeline{Engine::kReplaced};
  utils::pipeline::OnBindPipeline(&engine.cmd, api::pipeline_stage::compute_shader, pipeline);
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    utils::pipeline::OnBindPipeline(&engine.cmd, api::pipeline_stage::compute_shader, pipeline);
  }
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_BindResolvedReplacement);

const std::vector<uint8_t>& Program100K() {
  static const std::vector<uint8_t> program = Engine::Code(5, 100 * 1024);
  return program;
}

void BM_ShaderHash100K(benchmark::State& state) {
  const auto& program = Program100K();
  for (auto _ : state) {
    benchmark::DoNotOptimize(utils::ShaderHash(program.data(), program.size()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(program.size()));
}
BENCHMARK(BM_ShaderHash100K);

void BM_ZlibCrc32Alone100K(benchmark::State& state) {
  const auto& program = Program100K();
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32_z(0, program.data(), program.size()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(program.size()));
}
BENCHMARK(BM_ZlibCrc32Alone100K);

}  // namespace
