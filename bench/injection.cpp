// The injection module's per-dispatch path, beside what it is measured against in the same run:
// the bare push_constants call into a host command list that does nothing, and one shared-lock
// lookup in the sharded map. A dispatch of a pipeline whose program was swapped at creation runs
// the whole path (command action, layout data, block read, push); a dispatch of a plain pipeline
// only finds out that nothing is to be done. A counting operator new reports the allocations per
// iteration of each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "addon/injection_options.h"
#include "bench/support/allocations.h"
#include "bench/support/host_objects.h"
#include "bench/support/injection_host.h"
#include "mods/custom_shader.h"
#include "mods/device_events.h"
#include "mods/layout_planning.h"
#include "mods/layout_records.h"
#include "mods/shader.h"
#include "mods/shader_options.h"
#include "sim/device/unsimulated.h"
#include "utils/command_action.h"
#include "utils/pipeline.h"
#include "utils/pipeline_layout.h"
#include "utils/shader.h"
#include "utils/shader_hash.h"
#include "utils/sharded_map.h"
#include "utils/state.h"
#include "utils/use_reason.h"

namespace {

namespace api = reshade::api;
using namespace luxara;

constexpr int64_t kPipelines = 1000;
constexpr size_t kSlots = 21;

float block[kSlots];

using bench::HandleOf;

// The module attached as the entry point attaches it, one custom shader, the game's root
// signature extended, the swapped pipeline and many plain ones.
struct Engine {
  Engine() {
    const mods::shader::Options options = starbolt::InjectionOptions();
    mods::shader::CustomShader entry;
    entry.hash = utils::ShaderHash(swapped.data(), swapped.size());
    entry.code = {replacement.data(), replacement.size()};
    const std::vector<mods::shader::CustomShader> list{entry};
    mods::shader::Use(utils::kAttach, list, {block, kSlots}, options);
    mods::shader::OnInitDevice(&device);
    utils::shader::OnInitDevice(&device);
    layout = bench::GameLayout(&device);
    for (int64_t i = 0; i < kPipelines; ++i) {
      Create(HandleOf(i), plain);
    }
    Create(kSwapped, swapped);
    utils::state::OnInitCommandList(&cmd);
  }

  void Create(uint64_t handle, const std::vector<uint8_t>& code) {
    api::shader_desc desc{code.data(), code.size(), nullptr, 0, nullptr, nullptr};
    api::pipeline_subobject subobject{api::pipeline_subobject_type::compute_shader, 1, &desc};
    utils::pipeline::OnCreatePipeline(&device, layout, 1, &subobject);
    utils::pipeline::OnInitPipeline(&device, layout, 1, &subobject, {handle});
  }

  static constexpr uint64_t kSwapped = 0x7ff700000040ull;
  std::vector<uint8_t> plain = bench::MadeUpCode(1, 4096);
  std::vector<uint8_t> swapped = bench::MadeUpCode(2, 4096);
  std::vector<uint8_t> replacement = bench::AsSpirv(bench::MadeUpCode(3, 4096));
  bench::PushDevice device;
  bench::PushCommandList cmd{&device};
  api::pipeline_layout layout{0};
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

void BM_SharedLockLookup(benchmark::State& state) {
  bench::MeasureSharedLockLookup(state);
}
BENCHMARK(BM_SharedLockLookup);

void BM_BarePushConstants(benchmark::State& state) {
  Engine& engine = TheEngine();
  api::command_list* cmd = &engine.cmd;
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    cmd->push_constants(api::shader_stage::compute, engine.layout, 4, 0, kSlots, block);
  }
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_BarePushConstants);

void BM_DispatchOfSwappedPipeline(benchmark::State& state) {
  Engine& engine = TheEngine();
  utils::pipeline::OnBindPipeline(&engine.cmd, api::pipeline_stage::compute_shader,
                                  {Engine::kSwapped});
  utils::command_action::OnDispatch(&engine.cmd, 1, 1, 1);
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(utils::command_action::OnDispatch(&engine.cmd, 1, 1, 1));
  }
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_DispatchOfSwappedPipeline);

void BM_DispatchOfPlainPipeline(benchmark::State& state) {
  Engine& engine = TheEngine();
  utils::pipeline::OnBindPipeline(&engine.cmd, api::pipeline_stage::compute_shader, {HandleOf(17)});
  utils::command_action::OnDispatch(&engine.cmd, 1, 1, 1);
  const uint64_t before = bench::AllocationCount();
  for (auto _ : state) {
    benchmark::DoNotOptimize(utils::command_action::OnDispatch(&engine.cmd, 1, 1, 1));
  }
  bench::ReportAllocations(state, before);
}
BENCHMARK(BM_DispatchOfPlainPipeline);

}  // namespace
