// The guard every host callback of the add-on goes through: one bind_pipeline callback whose
// handler does nothing, called through its guarded form and, beside it in the same run, called
// bare through a function pointer as the host calls it. The guard counts each call in and out
// (two atomic operations on a line chosen by the calling thread's number), so the threaded runs
// show whether recording threads contend on it.
#include <benchmark/benchmark.h>

#include "host/api.h"
#include "host/guard.h"

namespace {

namespace api = reshade::api;
using api::addon_event;

void BindNothing(api::command_list* cmd_list, api::pipeline_stage, api::pipeline pipeline) {
  benchmark::DoNotOptimize(cmd_list);
  benchmark::DoNotOptimize(pipeline);
}

using Callback = api::addon_event_callback<addon_event::bind_pipeline>;

void Run(benchmark::State& state, Callback callback) {
  // Read through a volatile pointer, as the host reads its list: nothing is inlined.
  Callback volatile target = callback;
  uint64_t pipeline = 0x1000;
  for (auto _ : state) {
    target(nullptr, api::pipeline_stage::compute_shader, api::pipeline{pipeline++});
  }
}

void BM_BareCallback(benchmark::State& state) {
  Run(state, &BindNothing);
}

void BM_GuardedCallback(benchmark::State& state) {
  Run(state, luxara::host::Guarded<addon_event::bind_pipeline, &BindNothing>);
}

BENCHMARK(BM_BareCallback)->Threads(1)->Threads(4)->Threads(8);
BENCHMARK(BM_GuardedCallback)->Threads(1)->Threads(4)->Threads(8);

}  // namespace
