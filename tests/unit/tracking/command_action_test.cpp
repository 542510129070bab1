// Command actions end to end over the trackers: pipelines created and bound on fake command
// lists, handlers registered per shader, and what each command returns and issues.
#include "utils/command_action.h"

#include <memory>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/unit/tracking/fakes.h"
#include "tests/unit/tracking/tracking_host.h"
#include "utils/shader_hash.h"
#include "utils/state.h"
#include "utils/use_reason.h"

namespace luxara::utils::command_action {
namespace {

using reshade::api::addon_event;
using reshade::api::device_api;
using reshade::api::pipeline_stage;
using reshade::api::pipeline_subobject_type;
using ::testing::ElementsAre;
using testing::FakeCommandList;
using testing::FakeDevice;
using testing::FreshHandle;
using ::testing::IsEmpty;
using testing::Program;
using testing::ShaderSubobject;

// What a handler does, chosen per user data.
enum class Behaviour { kNothing, kSkip, kAfter, kExecuteHere };

// What one run of Handler saw. The stage is 0x8 for vertex, 0x80 for pixel and 0x800 for compute;
// a handler registered per kind gets zero for both stage and hash. The defaulted comparison lets
// tests match whole call lists.
struct Call {
  uint64_t user_data;
  uint32_t stage;
  uint32_t hash;
  bool operator==(const Call&) const = default;
};

// Holds both the record of what ran and the instructions for Handler. behaviour is indexed by user
// data, so tests that use Handler must keep their ids below 8; an entry left alone is kNothing.
struct Log {
  std::vector<Call> calls;
  std::vector<uint64_t> after_calls;
  std::vector<uint32_t> dispatched_inside_after;
  Behaviour behaviour[8] = {};
};
// Global because handlers are registered as plain function pointers and have no other way to reach
// the running test. SetUp replaces it before each test.
Log seen;

constexpr uint64_t kOwner = 0xA11CE;

// Notes how many dispatches the list held at the moment of the call, which lets a test prove that
// the command had already been issued. The cast holds because the tests pass FakeCommandList
// objects.
void AfterCommand(CommandAction& action, void*) {
  seen.after_calls.push_back(action.shader.user_data);
  auto* cmd = static_cast<FakeCommandList*>(action.cmd_list);
  seen.dispatched_inside_after.push_back(static_cast<uint32_t>(cmd->dispatched.size()));
}

// Logs the call before acting on the behaviour, so a handler that skips the command still appears
// in the log.
void Handler(CommandAction& action, uint64_t user_data, CommandResult& result) {
  seen.calls.push_back({user_data, action.shader.stage, action.shader.hash});
  switch (seen.behaviour[user_data]) {
    case Behaviour::kSkip:
      result.skip = true;
      break;
    case Behaviour::kAfter:
      result.after_command = &AfterCommand;
      break;
    case Behaviour::kExecuteHere:
      result.execute_here = true;
      break;
    case Behaviour::kNothing:
      break;
  }
}

// Tests call the event functions directly, in the order a host would: register handlers, attach,
// create pipelines, bind, then issue commands. The handler tables and trackers outlive a test,
// which is why teardown detaches and then reports the device destroyed.
class CommandActionTest : public ::testing::Test {
 protected:
  void SetUp() override { seen = {}; }
  void TearDown() override {
    Use(utils::kDetach);
    pipeline::OnDestroyDevice(&device_);
  }

  // Programs whose hashes no other test registers.
  std::vector<uint8_t> NewProgram() { return Program(static_cast<uint32_t>(FreshHandle())); }

  // Registration needs the same hash the tracker finds for the program, so it is computed with
  // ShaderHash over the whole code.
  static uint32_t HashOf(const std::vector<uint8_t>& code) {
    return ShaderHash(code.data(), code.size());
  }

  // Reports a new pipeline straight to the tracker under a handle not used before. Tests that need
  // to reuse a handle call OnInitPipeline themselves.
  reshade::api::pipeline Create(std::vector<reshade::api::pipeline_subobject> subobjects) {
    const reshade::api::pipeline pipeline{FreshHandle()};
    pipeline::OnInitPipeline(&device_, {0}, static_cast<uint32_t>(subobjects.size()),
                             subobjects.data(), pipeline);
    return pipeline;
  }

  FakeDevice device_;
};

// A command list with its state record, bound through the pipeline tracker as the host does.
struct List {
  // The state record is created for the address of cmd, so a List must stay where it was
  // constructed until its destructor removes the record.
  explicit List(reshade::api::device* device) : cmd(device) { state::OnInitCommandList(&cmd); }
  ~List() { state::OnDestroyCommandList(&cmd); }
  void Bind(pipeline_stage stages, reshade::api::pipeline pipeline) {
    pipeline::OnBindPipeline(&cmd, stages, pipeline);
  }
  FakeCommandList cmd;
};

// A thread keeps what it gathered for its last commands: a handle destroyed and reused for a
// pipeline of another program must not inherit the handlers of the old one.
TEST_F(CommandActionTest, AReusedHandleGetsTheHandlersOfItsNewProgramOnly) {
  const auto registered = NewProgram();
  // Registered ahead of the attach, which hooks just the command kinds that registered handlers
  // ask for.
  RegisterShaderHandler(HashOf(registered), kAllKinds, &Handler, kOwner, 1);
  Use(utils::kAttach);
  ShaderSubobject handled(pipeline_subobject_type::compute_shader, registered);
  const reshade::api::pipeline reused = Create({handled.subobject});
  List list(&device_);
  list.Bind(pipeline_stage::compute_shader, reused);
  // This first dispatch matters beyond its result: it gives the thread something to keep about the
  // handle before the handle changes its program.
  EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));
  ASSERT_EQ(seen.calls.size(), 1u);

  pipeline::OnDestroyPipeline(&device_, reused);
  const auto other = NewProgram();
  ShaderSubobject plain(pipeline_subobject_type::compute_shader, other);
  // Create would pick a fresh handle, so the tracker is called directly to give the old handle a
  // new program.
  pipeline::OnInitPipeline(&device_, {0}, 1, &plain.subobject, reused);
  list.Bind(pipeline_stage::compute_shader, reused);
  EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));
  // Repeated because the second dispatch may be answered from what the first one left behind, and
  // that answer must be empty as well.
  EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));
  EXPECT_EQ(seen.calls.size(), 1u) << "the new program has no handler";

  // And the other way round: a handle that had no handler gets the new program's.
  pipeline::OnDestroyPipeline(&device_, reused);
  pipeline::OnInitPipeline(&device_, {0}, 1, &handled.subobject, reused);
  list.Bind(pipeline_stage::compute_shader, reused);
  EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));
  // One call from the start, none from the two dispatches of the other program, and one from this
  // last dispatch.
  EXPECT_EQ(seen.calls.size(), 2u);
}

// A handler does exist, but for another program, so the silence comes from the hash not matching
// rather than from an empty registry.
TEST_F(CommandActionTest, DispatchWithoutRegistrationReturnsFalseAndCallsNothing) {
  const auto registered = NewProgram();
  RegisterShaderHandler(HashOf(registered), kAllKinds, &Handler, kOwner, 1);
  Use(utils::kAttach);
  const auto other = NewProgram();
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, other);
  List list(&device_);
  list.Bind(pipeline_stage::compute_shader, Create({compute.subobject}));
  EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));
  EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));  // answered from the bind point's cache
  EXPECT_THAT(seen.calls, IsEmpty());
  // Returning false leaves the command to the host, so the module must not have issued it too.
  EXPECT_THAT(list.cmd.dispatched, IsEmpty());
}

// A handler that leaves its result untouched has no effect on the command, yet it runs again for
// the second dispatch instead of being remembered as having nothing to do.
TEST_F(CommandActionTest, HandlerWithEmptyResultLetsTheHostExecute) {
  const auto code = NewProgram();
  RegisterShaderHandler(HashOf(code), kAllKinds, &Handler, kOwner, 1);
  Use(utils::kAttach);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code);
  List list(&device_);
  list.Bind(pipeline_stage::compute_shader, Create({compute.subobject}));
  EXPECT_FALSE(OnDispatch(&list.cmd, 8, 4, 1));
  EXPECT_FALSE(OnDispatch(&list.cmd, 8, 4, 1));
  EXPECT_THAT(seen.calls, ElementsAre(Call{1, 0x800, HashOf(code)}, Call{1, 0x800, HashOf(code)}));
  EXPECT_THAT(list.cmd.dispatched, IsEmpty());
}

// Both handlers belong to the same shader and would run in order of registration. The first one's
// skip keeps the second from being called, and true tells the host not to execute the command.
TEST_F(CommandActionTest, SkipEndsTheCommand) {
  const auto code = NewProgram();
  RegisterShaderHandler(HashOf(code), kAllKinds, &Handler, kOwner, 1);
  RegisterShaderHandler(HashOf(code), kAllKinds, &Handler, kOwner, 2);
  seen.behaviour[1] = Behaviour::kSkip;
  Use(utils::kAttach);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code);
  List list(&device_);
  list.Bind(pipeline_stage::compute_shader, Create({compute.subobject}));
  EXPECT_TRUE(OnDispatch(&list.cmd, 1, 1, 1));
  EXPECT_THAT(seen.calls, ElementsAre(Call{1, 0x800, HashOf(code)}));
  EXPECT_THAT(list.cmd.dispatched, IsEmpty());
}

// Running code after a command means the command must already be issued, so the module dispatches
// it itself and returns true to keep the host from doing it a second time.
TEST_F(CommandActionTest, AfterCommandMakesTheModuleDispatchItselfAndCallItOnce) {
  const auto code = NewProgram();
  RegisterShaderHandler(HashOf(code), kAllKinds, &Handler, kOwner, 3);
  seen.behaviour[3] = Behaviour::kAfter;
  Use(utils::kAttach);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code);
  List list(&device_);
  list.Bind(pipeline_stage::compute_shader, Create({compute.subobject}));
  // Three different group counts reveal arguments that are swapped or dropped on the way to the
  // list.
  EXPECT_TRUE(OnDispatch(&list.cmd, 40, 23, 2));
  EXPECT_THAT(list.cmd.dispatched, ElementsAre(ElementsAre(40u, 23u, 2u)));
  EXPECT_THAT(seen.after_calls, ElementsAre(3u));
  // The command was issued before the after-command ran.
  EXPECT_THAT(seen.dispatched_inside_after, ElementsAre(1u));
  // Nothing is left pending for the next command.
  seen.behaviour[3] = Behaviour::kNothing;
  // The handler now asks for nothing, so the host gets the command back and the list of
  // after-calls stays at one entry.
  EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));
  EXPECT_THAT(seen.after_calls, ElementsAre(3u));
}

TEST_F(CommandActionTest, ExecuteHereIssuesTheDrawWithItsArguments) {
  const auto vertex = NewProgram();
  RegisterShaderHandler(HashOf(vertex), kDraw, &Handler, kOwner, 4);
  seen.behaviour[4] = Behaviour::kExecuteHere;
  Use(utils::kAttach);
  ShaderSubobject vs(pipeline_subobject_type::vertex_shader, vertex);
  List list(&device_);
  list.Bind(pipeline_stage::all_graphics, Create({vs.subobject}));
  // Unlike an after-command, execute_here asks for nothing to follow. The draw is issued with its
  // four arguments in their original order, and true stops the host from repeating it.
  EXPECT_TRUE(OnDraw(&list.cmd, 3, 2, 1, 7));
  EXPECT_THAT(list.cmd.drawn, ElementsAre(ElementsAre(3u, 2u, 1u, 7u)));
}

TEST_F(CommandActionTest, VertexStageHandlersRunBeforePixelStageOnes) {
  const auto vertex = NewProgram();
  const auto pixel = NewProgram();
  // Registered pixel first: the order of stages wins over the order of registration.
  RegisterShaderHandler(HashOf(pixel), kAllKinds, &Handler, kOwner, 5);
  RegisterShaderHandler(HashOf(vertex), kAllKinds, &Handler, kOwner, 6);
  Use(utils::kAttach);
  ShaderSubobject ps(pipeline_subobject_type::pixel_shader, pixel);
  ShaderSubobject vs(pipeline_subobject_type::vertex_shader, vertex);
  List list(&device_);
  // The pixel subobject is listed first as well, so neither the pipeline's layout nor the
  // registrations can produce the expected order by chance.
  list.Bind(pipeline_stage::all_graphics, Create({ps.subobject, vs.subobject}));
  EXPECT_FALSE(OnDrawIndexed(&list.cmd, 36, 1, 0, 0, 0));
  EXPECT_THAT(seen.calls, ElementsAre(Call{6, 0x8, HashOf(vertex)}, Call{5, 0x80, HashOf(pixel)}));
}

// The same function, owner and user data are registered under two hashes, and both shaders are
// bound for one draw. The handler is called once and is given the vertex shader, the earlier
// stage.
TEST_F(CommandActionTest, OneHandlerOfTwoPipelinesRunsOnce) {
  FakeDevice d3d11(device_api::d3d11);
  const auto vertex = NewProgram();
  const auto pixel = NewProgram();
  RegisterShaderHandler(HashOf(vertex), kAllKinds, &Handler, kOwner, 7);
  RegisterShaderHandler(HashOf(pixel), kAllKinds, &Handler, kOwner, 7);
  Use(utils::kAttach);
  ShaderSubobject vs(pipeline_subobject_type::vertex_shader, vertex);
  ShaderSubobject ps(pipeline_subobject_type::pixel_shader, pixel);
  List list(&d3d11);
  // Each stage is bound as a pipeline of its own, so a draw has to gather its handlers from two
  // pipelines.
  list.Bind(pipeline_stage::vertex_shader, Create({vs.subobject}));
  list.Bind(pipeline_stage::pixel_shader, Create({ps.subobject}));
  EXPECT_FALSE(OnDraw(&list.cmd, 3, 1, 0, 0));
  EXPECT_THAT(seen.calls, ElementsAre(Call{7, 0x8, HashOf(vertex)}));
}

// The unknown type does not say which stages will run, so the bound pipeline decides. With nothing
// bound no handler is found; once compute is bound the handler sees stage 0x800.
TEST_F(CommandActionTest, IndirectOfUnknownTypeWithComputeBoundMatchesTheComputeStage) {
  const auto code = NewProgram();
  RegisterShaderHandler(HashOf(code), kIndirect, &Handler, kOwner, 1);
  Use(utils::kAttach);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code);
  List list(&device_);
  EXPECT_FALSE(OnDrawOrDispatchIndirect(&list.cmd, reshade::api::indirect_command::unknown, {0x44},
                                        0, 1, 0));
  EXPECT_THAT(seen.calls, IsEmpty());
  list.Bind(pipeline_stage::compute_shader, Create({compute.subobject}));
  EXPECT_FALSE(OnDrawOrDispatchIndirect(&list.cmd, reshade::api::indirect_command::unknown, {0x44},
                                        0, 1, 0));
  EXPECT_THAT(seen.calls, ElementsAre(Call{1, 0x800, HashOf(code)}));
}

// No pipeline is bound: a handler registered for a kind depends on the command alone. It skips the
// mesh dispatch, hence true, and the ordinary dispatch is another kind, so it returns false
// without a call.
TEST_F(CommandActionTest, PerKindHandlersRunForEveryCommandOfTheirKind) {
  RegisterKindHandler(kDispatchMesh, &Handler, kOwner, 2);
  seen.behaviour[2] = Behaviour::kSkip;
  Use(utils::kAttach);
  List list(&device_);
  EXPECT_TRUE(OnDispatchMesh(&list.cmd, 1, 1, 1));
  EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));
  EXPECT_THAT(seen.calls, ElementsAre(Call{2, 0, 0}));
}

// Kinds combine as bit flags. Two are registered, so each of their events is hooked once, while
// draw and dispatch_mesh stay unhooked.
TEST_F(CommandActionTest, OnlyTheKindsOfRegisteredHandlersAreHooked) {
  const auto code = NewProgram();
  RegisterShaderHandler(HashOf(code), kDispatch | kIndirect, &Handler, kOwner, 1);
  Use(utils::kAttach);
  auto& host = testing::TrackingHost::Instance();
  EXPECT_EQ(host.Registered(addon_event::dispatch), 1u);
  EXPECT_EQ(host.Registered(addon_event::draw_or_dispatch_indirect), 1u);
  EXPECT_EQ(host.Registered(addon_event::draw), 0u);
  EXPECT_EQ(host.Registered(addon_event::dispatch_mesh), 0u);
  Use(utils::kDetach);
  EXPECT_EQ(host.Registered(addon_event::dispatch), 0u);
}

// The handle is destroyed before it is bound, so the bind refers to a pipeline the tracker has
// dropped and the dispatch must find nothing.
TEST_F(CommandActionTest, DestroyedPipelinesLoseTheirHandlers) {
  const auto code = NewProgram();
  RegisterShaderHandler(HashOf(code), kAllKinds, &Handler, kOwner, 1);
  Use(utils::kAttach);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code);
  const auto pipeline = Create({compute.subobject});
  pipeline::OnDestroyPipeline(&device_, pipeline);
  List list(&device_);
  list.Bind(pipeline_stage::compute_shader, pipeline);
  EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));
  EXPECT_THAT(seen.calls, IsEmpty());
}

// What a command finds from the bind before it must not outlive a change of the tables made
// between the two: the bound pipeline destroyed (or its handle reused for another program), a
// handler registered, the add-on detached and attached again.
TEST_F(CommandActionTest, ChangesBetweenABindAndItsCommandsReachTheCommands) {
  // Each value is one change made after the bind and before the next dispatch, without binding
  // again.
  enum class Change {
    kDestroyed,
    kReusedForAnotherProgram,
    kPlainReusedForTheHandledProgram,
    kKindHandlerRegistered,
    kReattached
  };
  // calls_after lists just the calls of the dispatch that follows the change, because the log is
  // cleared after the first dispatch.
  struct Case {
    const char* name;
    Change change;
    std::vector<Call> calls_after;
  };
  const auto registered = NewProgram();
  const uint32_t hash = HashOf(registered);
  // A detach takes this add-on's handlers out of every table, the pipelines' included: after the
  // attach that follows, the pipeline made before it has none.
  const Case cases[] = {
      {"destroyed", Change::kDestroyed, {}},
      {"reused", Change::kReusedForAnotherProgram, {}},
      {"plain reused", Change::kPlainReusedForTheHandledProgram, {{1, 0x800, hash}}},
      {"reattached", Change::kReattached, {}},
      {"kind handler", Change::kKindHandlerRegistered, {{5, 0, 0}, {1, 0x800, hash}}},
  };
  for (const Case& c : cases) {
    // Repeated in each pass because the detach at the end of the previous one removed the handler.
    RegisterShaderHandler(hash, kAllKinds, &Handler, kOwner, 1);
    Use(utils::kAttach);
    ShaderSubobject handled(pipeline_subobject_type::compute_shader, registered);
    const reshade::api::pipeline pipeline = Create({handled.subobject});
    List list(&device_);
    list.Bind(pipeline_stage::compute_shader, pipeline);
    EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1)) << c.name;
    // Confirms that the handler was found before the change; without that, an empty list
    // afterwards would prove nothing.
    ASSERT_EQ(seen.calls.size(), 1u) << c.name;
    seen.calls.clear();
    const auto other = NewProgram();
    ShaderSubobject plain(pipeline_subobject_type::compute_shader, other);
    const reshade::api::pipeline plain_pipeline = Create({plain.subobject});
    // Binds the pipeline the change is about to act on. The plain one has no handler at this point
    // and gains one when its handle is reused for the handled program.
    list.Bind(pipeline_stage::compute_shader,
              c.change == Change::kPlainReusedForTheHandledProgram ? plain_pipeline : pipeline);
    switch (c.change) {
      case Change::kDestroyed:
        pipeline::OnDestroyPipeline(&device_, pipeline);
        break;
      case Change::kReusedForAnotherProgram:
        pipeline::OnDestroyPipeline(&device_, pipeline);
        pipeline::OnInitPipeline(&device_, {0}, 1, &plain.subobject, pipeline);
        break;
      case Change::kPlainReusedForTheHandledProgram:
        pipeline::OnDestroyPipeline(&device_, plain_pipeline);
        pipeline::OnInitPipeline(&device_, {0}, 1, &handled.subobject, plain_pipeline);
        break;
      case Change::kKindHandlerRegistered:
        // Registered while attached and after the bind, yet it must run for the next dispatch,
        // ahead of the shader's own handler.
        RegisterKindHandler(kDispatch, &Handler, kOwner, 5);
        break;
      case Change::kReattached:
        // The handler is registered again, but the pipeline was created before the detach and lost
        // its handlers there, so no call is expected.
        Use(utils::kDetach);
        RegisterShaderHandler(hash, kAllKinds, &Handler, kOwner, 1);
        Use(utils::kAttach);
        break;
    }
    // There is deliberately no new bind before this dispatch: what the earlier bind left behind
    // has to notice the change by itself.
    EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1)) << c.name;
    EXPECT_EQ(seen.calls, c.calls_after) << c.name;
    seen.calls.clear();
    Use(utils::kDetach);
  }
}

// A thread keeps the one handler call of the pipelines it ran last; what it keeps must answer
// for that pipeline, that kind and that stage list only, and lead to the same outcome as the
// first command did.
struct RepeatCase {
  const char* name;
  Behaviour behaviour;
  // What OnDispatch must return each time; true means the host does not execute the command.
  bool returned;
  // Dispatches issued by the module itself over all three commands, so 3 means one for each and 0
  // means none.
  size_t dispatched;
  size_t after_calls;
};

class KeptCallRepeats : public CommandActionTest,
                        public ::testing::WithParamInterface<RepeatCase> {};

// The first dispatch has to look the handler up, and later ones may use the kept call. The handler
// must still run all three times, with the same return value and the same effect on the list.
TEST_P(KeptCallRepeats, EveryDispatchEndsAsTheFirst) {
  const RepeatCase& c = GetParam();
  const auto code = NewProgram();
  RegisterShaderHandler(HashOf(code), kAllKinds, &Handler, kOwner, 1);
  seen.behaviour[1] = c.behaviour;
  Use(utils::kAttach);
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, code);
  List list(&device_);
  list.Bind(pipeline_stage::compute_shader, Create({compute.subobject}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(OnDispatch(&list.cmd, 1, 1, 1), c.returned) << "dispatch " << i;
  }
  EXPECT_EQ(seen.calls.size(), 3u);
  EXPECT_EQ(list.cmd.dispatched.size(), c.dispatched);
  EXPECT_EQ(seen.after_calls.size(), c.after_calls);
}

// The names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores, so they have no spaces. The last two rows both dispatch three times and differ in
// the after-calls.
INSTANTIATE_TEST_SUITE_P(
    Behaviours, KeptCallRepeats,
    ::testing::Values(RepeatCase{"Nothing", Behaviour::kNothing, false, 0, 0},
                      RepeatCase{"Skip", Behaviour::kSkip, true, 0, 0},
                      RepeatCase{"After", Behaviour::kAfter, true, 3, 3},
                      RepeatCase{"ExecuteHere", Behaviour::kExecuteHere, true, 3, 0}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return info.param.name; });

std::vector<uint64_t> handled_pipelines;
// Records the pipeline instead of stage and hash, to show which one the call was made for. It does
// not index the behaviour array, so its user data may start at 100.
void RecordPipeline(CommandAction& action, uint64_t, CommandResult&) {
  handled_pipelines.push_back(action.shader.pipeline.handle);
}

TEST_F(CommandActionTest, PipelinesBoundInTurnEachGetTheirOwnHandler) {
  // More pipelines than a thread keeps calls for, on two command lists, again and again.
  constexpr size_t kPipelines = 40;
  std::vector<std::vector<uint8_t>> programs;
  std::vector<reshade::api::pipeline> pipelines;
  // Held by pointer so that each subobject keeps its address while the vector grows.
  std::vector<std::unique_ptr<ShaderSubobject>> subobjects;
  programs.reserve(kPipelines);
  for (size_t i = 0; i < kPipelines; ++i) {
    programs.push_back(NewProgram());
    // Every third program has no handler.
    if (i % 3 != 2) {
      RegisterShaderHandler(HashOf(programs[i]), kDispatch, &RecordPipeline, kOwner, 100 + i);
    }
  }
  Use(utils::kAttach);
  for (size_t i = 0; i < kPipelines; ++i) {
    subobjects.push_back(
        std::make_unique<ShaderSubobject>(pipeline_subobject_type::compute_shader, programs[i]));
    pipelines.push_back(Create({subobjects[i]->subobject}));
  }
  // Each element is constructed in place, with no temporary to copy from, so the address its
  // constructor registered is the one its destructor removes.
  List lists[2] = {List(&device_), List(&device_)};
  handled_pipelines.clear();
  std::vector<uint64_t> expected;
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < kPipelines; ++i) {
      // Switches lists at every step and shifts the pattern each round: pipeline 0 runs on list 0,
      // then 1, then 0 again.
      List& list = lists[(i + round) % 2];
      list.Bind(pipeline_stage::compute_shader, pipelines[i]);
      EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));
      // The first dispatch follows a new bind and the second repeats it, so both a fresh lookup
      // and a repeated one are checked for each pipeline.
      EXPECT_FALSE(OnDispatch(&list.cmd, 1, 1, 1));
      if (i % 3 != 2) {
        // Two calls per round for each program with a handler. Of the 40 programs 13 have none, so
        // 27 * 2 * 3 = 162 handles are expected.
        expected.insert(expected.end(), 2, pipelines[i].handle);
      }
    }
  }
  // Compares the whole sequence, so a call made for the wrong pipeline fails even when the total
  // is right.
  EXPECT_EQ(handled_pipelines, expected);
}

// One bound pipeline is asked for different kinds and stage lists in turn. The handler covers
// plain draws and indirect commands but not indexed draws.
TEST_F(CommandActionTest, AKeptCallAnswersOnlyItsOwnKindAndStages) {
  const auto vertex = NewProgram();
  RegisterShaderHandler(HashOf(vertex), kDraw | kIndirect, &Handler, kOwner, 1);
  Use(utils::kAttach);
  ShaderSubobject vs(pipeline_subobject_type::vertex_shader, vertex);
  List list(&device_);
  list.Bind(pipeline_stage::all_graphics, Create({vs.subobject}));
  EXPECT_FALSE(OnDraw(&list.cmd, 3, 1, 0, 0));
  EXPECT_FALSE(OnDraw(&list.cmd, 3, 1, 0, 0));
  // The same pipeline, but a kind the handler was not registered for.
  EXPECT_FALSE(OnDrawIndexed(&list.cmd, 3, 1, 0, 0, 0));
  // The same kind, but a mesh dispatch runs no vertex stage; a draw does.
  EXPECT_FALSE(
      OnDrawOrDispatchIndirect(&list.cmd, reshade::api::indirect_command::draw, {0x44}, 0, 1, 0));
  // Still an indirect command, so the kind matches, but the vertex shader takes no part in it and
  // the handler must not run.
  EXPECT_FALSE(OnDrawOrDispatchIndirect(&list.cmd, reshade::api::indirect_command::dispatch_mesh,
                                        {0x44}, 0, 1, 0));
  // Repeats the indirect draw after the mesh dispatch, so the empty answer given there must not be
  // reused here.
  EXPECT_FALSE(
      OnDrawOrDispatchIndirect(&list.cmd, reshade::api::indirect_command::draw, {0x44}, 0, 1, 0));
  // Two plain draws and two indirect draws make the four calls; the indexed draw and the mesh
  // dispatch add none.
  EXPECT_THAT(seen.calls, ElementsAre(Call{1, 0x8, HashOf(vertex)}, Call{1, 0x8, HashOf(vertex)},
                                      Call{1, 0x8, HashOf(vertex)}, Call{1, 0x8, HashOf(vertex)}));
}

}  // namespace
}  // namespace luxara::utils::command_action
