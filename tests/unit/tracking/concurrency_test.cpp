// Several recording threads at once, as the game runs them: each creates pipelines (reusing its
// handles), binds them, dispatches and destroys them, while all share the trackers' tables.
// Run under the tsan preset, this checks the locking of the shared tables.
#include <array>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_code.h"
#include "tests/unit/tracking/fakes.h"
#include "utils/command_action.h"
#include "utils/pipeline.h"
#include "utils/shader.h"
#include "utils/shader_hash.h"
#include "utils/state.h"
#include "utils/use_reason.h"

namespace luxara::utils {
namespace {

using reshade::api::pipeline_stage;
using reshade::api::pipeline_subobject_type;
using testing::FakeCommandList;
using testing::FakeDevice;
using testing::Program;
using testing::ShaderSubobject;

std::atomic<int> handled{0};

void CountHandled(command_action::CommandAction&, uint64_t, command_action::CommandResult&) {
  handled.fetch_add(1, std::memory_order_relaxed);
}

TEST(TrackingConcurrency, ThreadsCreateBindDispatchAndDestroyTogether) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 400;
  constexpr uint64_t kHandlesPerThread = 6;
  const auto handled_program = Program(0xC0DE01);
  const auto replaced_program = Program(0xC0DE02);
  const auto plain_program = Program(0xC0DE03);
  // SPIR-V, which the fake device takes; it lives on in the source tables after the test.
  static const auto replacement = testing::SpirvCode(0xC0DE04, 128);
  const uint32_t handled_hash = ShaderHash(handled_program.data(), handled_program.size());
  shader::AddRuntimeShader(ShaderHash(replaced_program.data(), replaced_program.size()),
                           {replacement.data(), replacement.size()});
  command_action::RegisterShaderHandler(handled_hash, command_action::kDispatch, &CountHandled,
                                        0xBEEF, 1);
  shader::Use(utils::kAttach);
  command_action::Use(utils::kAttach);
  FakeDevice device;
  shader::OnInitDevice(&device);
  handled = 0;

  const std::vector<uint8_t>* programs[] = {&handled_program, &replaced_program, &plain_program};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      FakeCommandList cmd(&device);
      state::OnInitCommandList(&cmd);
      for (int round = 0; round < kRounds; ++round) {
        const uint64_t handle = 0x7ff000000000ull + (static_cast<uint64_t>(t) << 20) +
                                (round % kHandlesPerThread) * 0x40;
        ShaderSubobject compute(pipeline_subobject_type::compute_shader, *programs[round % 3]);
        pipeline::OnCreatePipeline(&device, {0}, 1, &compute.subobject);
        pipeline::OnInitPipeline(&device, {0}, 1, &compute.subobject, {handle});
        pipeline::OnBindPipeline(&cmd, pipeline_stage::compute_shader, {handle});
        command_action::OnDispatch(&cmd, 1, 1, 1);
        if (round % 2 == 1) {
          pipeline::OnDestroyPipeline(&device, {handle});
        }
      }
      state::OnDestroyCommandList(&cmd);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Every third round creates the handled program; it is dispatched once right after.
  EXPECT_EQ(handled.load(), kThreads * ((kRounds + 2) / 3));

  pipeline::OnDestroyDevice(&device);
  shader::OnDestroyDevice(&device);
  command_action::Use(utils::kDetach);
  shader::Use(utils::kDetach);
}

std::atomic<int> subscriber_calls{0};

template <int N>
void CountingBindSubscriber(reshade::api::command_list*, pipeline_stage, reshade::api::pipeline,
                            pipeline::PipelineKind, const pipeline::BoundRecord*) {
  subscriber_calls.fetch_add(N, std::memory_order_relaxed);
}

template <int... N>
constexpr auto MakeSubscribers(std::integer_sequence<int, N...>) {
  return std::array<pipeline::BindSubscriber, sizeof...(N)>{&CountingBindSubscriber<N + 1>...};
}

// Another copy attaching and detaching while the game binds: the bind subscriber lists change
// under the recording threads, which read them without a lock.
TEST(TrackingConcurrency, BindSubscribersComeAndGoWhileThreadsBind) {
  constexpr int kThreads = 3;
  constexpr auto kSubscriberSet = MakeSubscribers(std::make_integer_sequence<int, 24>{});
  state::SetOption(state::Option::kTrackPipelines);
  state::Use(utils::kAttach);
  FakeDevice device;
  const auto program = Program(0xC0DE11);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, program);
  const reshade::api::pipeline handle{0x7ff100000040ull};
  pipeline::OnInitPipeline(&device, {0}, 1, &compute.subobject, handle);

  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      FakeCommandList cmd(&device);
      state::OnInitCommandList(&cmd);
      while (!done.load(std::memory_order_relaxed)) {
        pipeline::OnBindPipeline(&cmd, pipeline_stage::compute_shader, handle);
      }
      state::OnDestroyCommandList(&cmd);
    });
  }
  for (int round = 0; round < 40; ++round) {
    for (pipeline::BindSubscriber subscriber : kSubscriberSet) {
      pipeline::SubscribeBind(subscriber, true);
    }
    for (pipeline::BindSubscriber subscriber : kSubscriberSet) {
      pipeline::SubscribeBind(subscriber, false);
    }
  }
  done = true;
  for (std::thread& thread : threads) {
    thread.join();
  }
  // The state module's own subscriber stayed through it all.
  FakeCommandList cmd(&device);
  state::OnInitCommandList(&cmd);
  pipeline::OnBindPipeline(&cmd, pipeline_stage::compute_shader, handle);
  EXPECT_EQ(state::GetPipeline(*state::GetState(&cmd), pipeline_stage::compute_shader), handle);
  state::OnDestroyCommandList(&cmd);
  pipeline::OnDestroyDevice(&device);
  state::Use(utils::kDetach);
}

}  // namespace
}  // namespace luxara::utils
