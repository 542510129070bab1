// A frame as the game records it: 5,000 pipeline binds and 15,000 draws and dispatches over 512
// pipelines (or 1,000), seven of them holding a replaced program, recorded on 1, 2, 4 and 8
// threads, each thread on a command list of its own. Every frame runs through a small host that
// fires its events the way the real one does, one call per registered callback; the same frame
// through the same host with no add-on registered is measured beside it in the same run, so
// that the difference is the add-on's cost. Time is real time per frame and thread.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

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
#include "utils/state.h"

namespace {

namespace api = reshade::api;
using namespace luxara;

constexpr size_t kSlots = 21;
constexpr int kReplacedCount = 7;
constexpr int kMaxThreads = 8;
constexpr int kBindsPerFrame = 5000;
constexpr int kCommandsPerBind = 3;

float block[kSlots];

using bench::HandleOf;

// The host's side of the events a frame fires: the callbacks registered for each, called in
// turn; a command runs unless a callback asks to skip it.
struct FrameHost {
  using Bind = void (*)(api::command_list*, api::pipeline_stage, api::pipeline);
  using Draw = bool (*)(api::command_list*, uint32_t, uint32_t, uint32_t, uint32_t);
  using Dispatch = bool (*)(api::command_list*, uint32_t, uint32_t, uint32_t);

  std::vector<Bind> binds;
  std::vector<Draw> draws;
  std::vector<Dispatch> dispatches;

  __attribute__((noinline)) void BindPipeline(api::command_list* cmd, api::pipeline_stage stages,
                                              api::pipeline pipeline) const {
    for (Bind callback : binds) {
      callback(cmd, stages, pipeline);
    }
    benchmark::DoNotOptimize(pipeline);
  }
  __attribute__((noinline)) bool DrawCommand(api::command_list* cmd, uint32_t vertices) const {
    bool skip = false;
    for (Draw callback : draws) {
      skip = callback(cmd, vertices, 1, 0, 0) || skip;
    }
    benchmark::DoNotOptimize(skip);
    return skip;
  }
  __attribute__((noinline)) bool DispatchCommand(api::command_list* cmd, uint32_t groups) const {
    bool skip = false;
    for (Dispatch callback : dispatches) {
      skip = callback(cmd, groups, 1, 1) || skip;
    }
    benchmark::DoNotOptimize(skip);
    return skip;
  }
};

// A thread's command list on cache lines of its own, as a game's are (the driver makes each
// apart). Side by side, a thread counting its pushes would take the line from the threads reading
// their own lists, and the last list from every thread reading the host's callbacks beside it.
struct alignas(64) ThreadCommandList {
  explicit ThreadCommandList(api::device* device) : list(device) {}
  bench::PushCommandList list;
};

// One pipeline of the frame: its handle, whether it is compute (dispatched) or graphics (drawn).
struct FramePipeline {
  api::pipeline handle;
  bool compute;
};

// The injection module attached as the entry point attaches it, the game's root signature
// extended, and the frame's pipelines: every other one compute, the replaced ones among them.
struct Engine {
  Engine() {
    mods::shader::Options& options = mods::shader::ModuleOptions();
    options.injection_space = 50;
    options.expected_cbuffer_index = 13;
    options.allow_existing_push_constants = true;
    std::vector<mods::shader::CustomShader> list;
    for (int i = 0; i < kReplacedCount; ++i) {
      swapped.push_back(bench::MadeUpCode(100 + i, 4096));
      mods::shader::CustomShader entry;
      entry.hash = utils::ShaderHash(swapped.back().data(), swapped.back().size());
      entry.code = {replacement.data(), replacement.size()};
      list.push_back(entry);
    }
    mods::shader::Use(1, list, {block, kSlots});
    mods::shader::OnInitDevice(&device);
    utils::shader::OnInitDevice(&device);
    layout = bench::GameLayout(&device);
    for (int64_t i = 0; i < 1000; ++i) {
      const bool compute = i % 2 == 0;
      Create(HandleOf(i), compute ? compute_code : graphics_code, compute);
      pipelines.push_back({{HandleOf(i)}, compute});
    }
    // The replaced ones spread over the first 512, which every frame binds.
    for (int i = 0; i < kReplacedCount; ++i) {
      const size_t at = static_cast<size_t>(i) * 73;
      Create(pipelines[at].handle.handle, swapped[i], true);
      pipelines[at].compute = true;
    }
    for (ThreadCommandList& cmd : cmds) {
      utils::state::OnInitCommandList(&cmd.list);
    }
    with_addon.binds = {&utils::pipeline::OnBindPipeline};
    with_addon.draws = {&utils::command_action::OnDraw};
    with_addon.dispatches = {&utils::command_action::OnDispatch};
  }

  void Create(uint64_t handle, const std::vector<uint8_t>& code, bool compute) {
    api::shader_desc desc{code.data(), code.size(), nullptr, 0, nullptr, nullptr};
    api::pipeline_subobject subobject{compute ? api::pipeline_subobject_type::compute_shader
                                              : api::pipeline_subobject_type::pixel_shader,
                                      1, &desc};
    utils::pipeline::OnCreatePipeline(&device, layout, 1, &subobject);
    utils::pipeline::OnInitPipeline(&device, layout, 1, &subobject, {handle});
  }

  std::vector<std::vector<uint8_t>> swapped;
  std::vector<uint8_t> compute_code = bench::MadeUpCode(1, 4096);
  std::vector<uint8_t> graphics_code = bench::MadeUpCode(2, 4096);
  std::vector<uint8_t> replacement = bench::AsSpirv(bench::MadeUpCode(3, 4096));
  std::vector<FramePipeline> pipelines;
  bench::PushDevice device;
  std::array<ThreadCommandList, kMaxThreads> cmds{
      ThreadCommandList{&device}, ThreadCommandList{&device}, ThreadCommandList{&device},
      ThreadCommandList{&device}, ThreadCommandList{&device}, ThreadCommandList{&device},
      ThreadCommandList{&device}, ThreadCommandList{&device}};
  api::pipeline_layout layout{0};
  // Read by every thread on every event: apart from what the threads write.
  alignas(64) FrameHost with_addon;
  FrameHost without_addon;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

// One frame on one command list: binds cycling over `count` pipelines with a stride that visits
// them all, each followed by three commands of its kind.
void RecordFrame(const FrameHost& host, api::command_list* cmd,
                 const std::vector<FramePipeline>& pipelines, size_t count, size_t start) {
  size_t at = start;
  for (int bind = 0; bind < kBindsPerFrame; ++bind) {
    at = (at + 37) % count;
    const FramePipeline& pipeline = pipelines[at];
    if (pipeline.compute) {
      host.BindPipeline(cmd, api::pipeline_stage::compute_shader, pipeline.handle);
      for (int c = 0; c < kCommandsPerBind; ++c) {
        host.DispatchCommand(cmd, 8);
      }
    } else {
      host.BindPipeline(cmd, api::pipeline_stage::all_graphics, pipeline.handle);
      for (int c = 0; c < kCommandsPerBind; ++c) {
        host.DrawCommand(cmd, 3);
      }
    }
  }
}

// Arguments: pipelines in the frame (512 or 1000), add-on registered (1) or not (0).
void BM_Frame(benchmark::State& state) {
  Engine& engine = TheEngine();
  const auto count = static_cast<size_t>(state.range(0));
  const FrameHost& host = state.range(1) != 0 ? engine.with_addon : engine.without_addon;
  api::command_list* cmd = &engine.cmds[static_cast<size_t>(state.thread_index())].list;
  const size_t start = static_cast<size_t>(state.thread_index()) * 11;
  // A frame first, so that every path has made what it keeps.
  bench::PushCommandList& list = engine.cmds[static_cast<size_t>(state.thread_index())].list;
  const uint64_t pushes_before = list.pushes;
  RecordFrame(host, cmd, engine.pipelines, count, start);
  if (state.range(1) != 0 && list.pushes == pushes_before) {
    state.SkipWithError("the frame's replaced programs were pushed no constants");
    return;
  }
  uint64_t before = 0;
  bool first = true;
  for (auto _ : state) {
    // Counted from inside the loop, which every thread enters together once all of them have
    // recorded their first frame.
    if (first) {
      before = bench::AllocationCount();
      first = false;
    }
    RecordFrame(host, cmd, engine.pipelines, count, start);
  }
  if (state.thread_index() == 0) {
    bench::ReportAllocations(state, before);
  }
  state.counters["pairs_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kBindsPerFrame, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame)
    ->ArgNames({"pipelines", "addon"})
    ->ArgsProduct({{512, 1000}, {0, 1}})
    ->ThreadRange(1, kMaxThreads)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
