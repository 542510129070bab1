// Several recording threads at once on the simulated device, as the game runs them: each makes
// compute pipelines from real programs through the device, binds and dispatches them on its own
// command list, runs the list on the compute core and destroys the pipelines, while the
// framework's trackers, attached in this process, see every event through the simulation host.
// The device hands freed pipeline handles out again, as the host's allocator does, so records
// are rebuilt under handles that other threads used a moment before. Under the tsan preset this
// checks the locking of the shared tables with the host's real event order.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <set>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

#include "host/binding.h"
#include "shaders/embedded.h"
#include "sim/device/hooked_calls.h"
#include "sim/host/sim_host.h"
#include "tests/gpu/device/device_fixture.h"
#include "tools/kernels/test_kernels.h"
#include "utils/command_action.h"
#include "utils/pipeline.h"
#include "utils/shader.h"
#include "utils/state.h"
#include "utils/use_reason.h"

namespace luxara::tests {
namespace {

namespace command_action = utils::command_action;
using api::pipeline_stage;

constexpr int kThreads = 6;
constexpr int kRounds = 48;
// Whose registration the dispatch handler is; any value names one owner.
constexpr uint64_t kOwnerKey = 0x57E55;

// The counters of count_run.hlsli: which program a dispatch ran.
enum Counter : uint32_t { kHandled, kReplaced, kReplacement, kPlain, kCounterCount };

struct Kernel {
  std::span<const uint8_t> code;
  uint32_t hash;
  Counter counter;
};

Kernel KernelOf(std::string_view name, Counter counter) {
  const shaders::EmbeddedProgram* program =
      shaders::FindProgram(sim::gpu::TestKernels(), name, shaders::BytecodeFormat::kSpirv);
  if (program == nullptr) {
    ADD_FAILURE() << "no kernel " << name;
    return {{}, 0, counter};
  }
  const auto hash =
      static_cast<uint32_t>(crc32(0, program->bytes, static_cast<uInt>(program->size)));
  return {{program->bytes, program->size}, hash, counter};
}

// What the dispatch handler saw: every call, and the calls for a pipeline other than the one
// the calling thread had just bound or for another shader than the one registered.
struct HandlerLog {
  uint32_t hash = 0;
  std::atomic<int> calls{0};
  std::atomic<int> misattributed{0};
};

thread_local api::pipeline bound_on_this_thread{0};

void CountDispatch(command_action::CommandAction& action, uint64_t user_data,
                   command_action::CommandResult&) {
  auto& log = *reinterpret_cast<HandlerLog*>(static_cast<uintptr_t>(user_data));
  log.calls.fetch_add(1, std::memory_order_relaxed);
  if (action.shader.pipeline != bound_on_this_thread || action.shader.hash != log.hash) {
    log.misattributed.fetch_add(1, std::memory_order_relaxed);
  }
}

// The serial and first shader hash of a pipeline's live record.
struct RecordSeen {
  bool found = false;
  uint64_t serial = 0;
  uint32_t hash = 0;
};

RecordSeen Record(api::pipeline pipeline) {
  RecordSeen seen;
  seen.found =
      utils::pipeline::FindPipeline(pipeline, [&](const utils::pipeline::PipelineDetails& d) {
        seen.serial = d.serial;
        seen.hash = d.shader_hashes.empty() ? 0 : d.shader_hashes.front().hash;
      });
  return seen;
}

// One recording thread: its own command list, and a buffer of counters behind a descriptor
// table that every program of the test writes through u0.
class Recorder {
 public:
  Recorder(sim::Device& device, api::pipeline_layout layout) : device_(device), layout_(layout) {
    api::resource_desc desc{};
    desc.type = api::resource_type::buffer;
    desc.buffer = {kCounterCount * sizeof(uint32_t), 0};
    desc.heap = api::memory_heap::gpu_only;
    desc.usage = api::resource_usage::unordered_access;
    uint32_t zeros[kCounterCount] = {};
    const api::subresource_data initial{zeros, 0, 0};
    EXPECT_TRUE(sim::hooked::CreateResource(device_, desc, &initial, desc.usage, &buffer_));
    api::resource_view_desc view{};
    view.type = api::resource_view_type::buffer;
    view.buffer = {0, ~uint64_t{0}};
    EXPECT_TRUE(sim::hooked::CreateResourceView(device_, buffer_, desc.usage, view, &view_));
    EXPECT_TRUE(device_.allocate_descriptor_tables(1, layout_, 0, &table_));
    const api::descriptor_table_update update{
        table_, 0, 0, 1, api::descriptor_type::buffer_unordered_access_view, &view_};
    sim::hooked::UpdateDescriptorTables(device_, {&update, 1});
    list_ = sim::hooked::CreateCommandList(device_);
  }
  ~Recorder() {
    sim::hooked::DestroyCommandList(std::move(list_));
    device_.free_descriptor_tables(1, &table_);
    sim::hooked::DestroyResourceView(device_, view_);
    sim::hooked::DestroyResource(device_, buffer_);
  }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Creates a pipeline of `kernel`, runs it once and destroys it, checking the trackers'
  // records on the way. False once something went wrong.
  bool Round(const Kernel& kernel) {
    api::pipeline pipeline{0};
    if (!sim::hooked::CreateComputePipeline(device_, layout_, kernel.code, &pipeline)) {
      ADD_FAILURE() << "the device refused a pipeline";
      return false;
    }
    handles.push_back(pipeline.handle);
    const RecordSeen live = Record(pipeline);
    const bool live_ok = live.found && live.hash == kernel.hash;
    EXPECT_TRUE(live_ok) << "the live pipeline has no record of its own program";
    RunOnce(pipeline);
    ++dispatched[kernel.counter];
    sim::hooked::DestroyPipeline(device_, pipeline);
    // Another thread may have the handle back already, but never with this record.
    const RecordSeen after = Record(pipeline);
    const bool stale_answers = after.found && after.serial == live.serial;
    EXPECT_FALSE(stale_answers) << "a destroyed record still answers";
    return live_ok && !stale_answers;
  }

  std::vector<uint32_t> Counters() {
    return sim::gpu::ReadbackAs<uint32_t>(*device_.gpu(),
                                          std::get<sim::gpu::Buffer>(*device_.Resolve(view_)));
  }

  // The game pipeline handles this thread was given, and its dispatches per program.
  std::vector<uint64_t> handles;
  std::vector<uint32_t> dispatched = std::vector<uint32_t>(kCounterCount, 0);

 private:
  sim::Device& device_;
  api::pipeline_layout layout_;
  // Records one bind and one dispatch of `pipeline` and runs them on the compute core.
  void RunOnce(api::pipeline pipeline) {
    sim::hooked::ResetCommandList(*list_);
    sim::hooked::BindPipeline(*list_, pipeline_stage::compute_shader, pipeline);
    const utils::state::CommandListState* state = utils::state::GetState(list_.get());
    EXPECT_EQ(state != nullptr
                  ? utils::state::GetPipeline(*state, pipeline_stage::compute_shader).handle
                  : 0,
              pipeline.handle);
    sim::hooked::BindDescriptorTables(*list_, api::shader_stage::all_compute, layout_, 0,
                                      {&table_, 1});
    bound_on_this_thread = pipeline;
    EXPECT_TRUE(sim::hooked::Dispatch(*list_, 1, 1, 1)) << "a dispatch was skipped";
    EXPECT_TRUE(list_->Execute());
  }

  api::resource buffer_{0};
  api::resource_view view_{0};
  api::descriptor_table table_{0};
  std::unique_ptr<sim::CommandList> list_;
};

// The layout every program of the test runs with: one table of one buffer UAV at u0.
api::pipeline_layout CreateCounterLayout(sim::Device& device) {
  const api::descriptor_range range{0,
                                    0,
                                    0,
                                    1,
                                    api::shader_stage::all_compute,
                                    1,
                                    api::descriptor_type::buffer_unordered_access_view};
  api::pipeline_layout_param param{};
  param.type = api::pipeline_layout_param_type::descriptor_table;
  param.descriptor_table = {1, &range};
  api::pipeline_layout layout{0};
  EXPECT_TRUE(sim::hooked::CreateRootSignature(device, {&param, 1}, &layout));
  return layout;
}

// The trackers attached in this process as an add-on attaches them: the replacement of
// count_replaced and the dispatch handler of count_handled registered first.
class TrackingStress : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    sim::ResetHost();
    sim::SetStderrLogLevel(0);
    log_.hash = handled_.hash;
    utils::shader::AddRuntimeShader(replaced_.hash,
                                    {replacement_.code.data(), replacement_.code.size()});
    command_action::RegisterShaderHandler(handled_.hash, command_action::kDispatch, &CountDispatch,
                                          kOwnerKey, reinterpret_cast<uintptr_t>(&log_));
    utils::shader::Use(utils::kAttach);
    command_action::Use(utils::kAttach);
    attached_ = true;
  }
  void TearDown() override {
    if (attached_) {
      command_action::Use(utils::kDetach);
      utils::shader::Use(utils::kDetach);
    }
    sim::ResetHost();
    DeviceTest::TearDown();
  }

  const Kernel handled_ = KernelOf("count_handled", kHandled);
  const Kernel replaced_ = KernelOf("count_replaced", kReplaced);
  const Kernel replacement_ = KernelOf("count_replacement", kReplacement);
  const Kernel plain_ = KernelOf("count_plain", kPlain);
  HandlerLog log_;
  bool attached_ = false;
};

TEST_F(TrackingStress, ThreadsCreateBindDispatchAndDestroyPipelinesWithReusedHandles) {
  std::unique_ptr<sim::Device> device = sim::hooked::CreateDevice(gpu());
  device->ReuseFreedPipelineHandles(true);
  const api::pipeline_layout layout = CreateCounterLayout(*device);
  std::vector<std::unique_ptr<Recorder>> recorders;
  for (int t = 0; t < kThreads; ++t) {
    recorders.push_back(std::make_unique<Recorder>(*device, layout));
  }
  const Kernel* rotation[] = {&handled_, &replaced_, &plain_};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        if (!recorders[t]->Round(*rotation[(round + t) % 3])) {
          return;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }

  uint32_t handled_dispatches = 0;
  std::set<uint64_t> handles;
  for (const auto& recorder : recorders) {
    // The replaced program never ran: its dispatches ran the replacement.
    const std::vector<uint32_t> expected = {recorder->dispatched[kHandled], 0,
                                            recorder->dispatched[kReplaced],
                                            recorder->dispatched[kPlain]};
    EXPECT_EQ(recorder->Counters(), expected);
    handled_dispatches += recorder->dispatched[kHandled];
    handles.insert(recorder->handles.begin(), recorder->handles.end());
  }
  EXPECT_EQ(handled_dispatches, uint32_t{kThreads * kRounds / 3});
  EXPECT_EQ(log_.calls.load(), static_cast<int>(handled_dispatches));
  EXPECT_EQ(log_.misattributed.load(), 0);
  // A thread holds at most its pipeline and that pipeline's replacement at once, and the device
  // makes a new handle only when none is free: the handles went round and round.
  EXPECT_LE(handles.size(), size_t{2 * kThreads});
  ASSERT_NE(utils::pipeline::Store(), nullptr);
  EXPECT_EQ(utils::pipeline::Store()->pipelines.Size(), 0u) << "records outlived their pipelines";
  for (const sim::LogLine& line : sim::LogLines()) {
    EXPECT_GT(line.level, host::kLogWarning) << line.text;
  }

  recorders.clear();
  sim::hooked::DestroyRootSignature(*device, layout);
  sim::hooked::DestroyDevice(std::move(device));
}

}  // namespace
}  // namespace luxara::tests
