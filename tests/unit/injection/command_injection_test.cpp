// The per-command path of the injection module over the real trackers: the module attached with
// a list of custom shaders, the game's root signature extended and recorded, pipelines created and
// bound on a recording command list, and what each dispatch or draw issues.
#include "mods/command_injection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "addon/injection_options.h"
#include "mods/device_events.h"
#include "mods/layout_keep_alive.h"
#include "mods/layout_planning.h"
#include "mods/layout_records.h"
#include "mods/shader.h"
#include "mods/shader_log.h"
#include "mods/shader_options.h"
#include "tests/support/log_host.h"
#include "tests/support/program_code.h"
#include "tests/unit/injection/fake_device.h"
#include "tests/unit/injection/layout_params.h"
#include "utils/command_action.h"
#include "utils/pipeline.h"
#include "utils/pipeline_layout.h"
#include "utils/shader.h"
#include "utils/shader_hash.h"
#include "utils/state.h"

namespace luxara::testing {
namespace {

using api::descriptor_type;
using api::device_api;
using api::pipeline_layout_param;
using api::pipeline_stage;
using api::pipeline_subobject_type;
using mods::shader::CustomShader;
using mods::shader::ModuleOptions;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr size_t kSlots = 21;

float block[kSlots];

const api::descriptor_range kGameRanges[] = {
    Range(descriptor_type::texture_shader_resource_view, 0, 128),
    Range(descriptor_type::constant_buffer, 0, 14),
    Range(descriptor_type::texture_unordered_access_view, 0, 16),
    Range(descriptor_type::sampler, 0, 16),
};

std::vector<pipeline_layout_param> GameRootSignature() {
  return {Table({&kGameRanges[0], 1}), Table({&kGameRanges[1], 1}), Table({&kGameRanges[2], 1}),
          Table({&kGameRanges[3], 1})};
}

// Distinct bytecode per seed; every test uses seeds no other test uses, since the trackers'
// tables live for the process.
std::vector<uint8_t> Program(uint32_t seed) {
  std::vector<uint8_t> code(128);
  for (size_t i = 0; i < code.size(); ++i) {
    code[i] = static_cast<uint8_t>(seed * 31 + i * 7 + (seed >> 8));
  }
  return code;
}
uint32_t next_seed = 1;
uint64_t next_handle = 0xC0DE0000;

uint32_t HashOf(const std::vector<uint8_t>& code) {
  return utils::ShaderHash(code.data(), code.size());
}

const std::vector<uint8_t> kReplacement = luxara::testing::SpirvCode(0x5A, 96);

// What the hooks answer and how often the after-command hook ran.
struct Hooks {
  bool draw = true;
  bool replace = true;
  bool inject = true;
  int drawn = 0;
};
Hooks hooks;

struct ShaderSubobject {
  explicit ShaderSubobject(pipeline_subobject_type type, const std::vector<uint8_t>& code)
      : desc{code.data(), code.size(), nullptr, 0, nullptr, nullptr}, subobject{type, 1, &desc} {}
  api::shader_desc desc;
  api::pipeline_subobject subobject;
};

class CommandInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    hooks = {};
    for (size_t i = 0; i < kSlots; ++i) {
      block[i] = static_cast<float>(i) + 0.5f;
    }
    ModuleOptions() = {};
    ModuleOptions().injection_space = 50;
    ModuleOptions().expected_cbuffer_index = 13;
    ModuleOptions().allow_existing_push_constants = true;
    while (mods::shader::TakeNewestKeptLayout()) {
    }
  }
  void TearDown() override {
    utils::state::OnDestroyCommandList(&cmd_);
    mods::shader::Use(0, {}, {});
    mods::shader::OnDestroyDevice(&device_);
    utils::pipeline::OnDestroyDevice(&device_);
    ModuleOptions() = {};
  }

  static CustomShader Entry(uint32_t hash) {
    CustomShader entry;
    entry.hash = hash;
    entry.code = {kReplacement.data(), kReplacement.size()};
    return entry;
  }

  void Attach(const std::vector<CustomShader>& list) {
    mods::shader::Use(1, list, {block, kSlots});
    mods::shader::OnInitDevice(&device_);
    utils::shader::OnInitDevice(&device_);
    utils::state::OnInitCommandList(&cmd_);
  }

  // The host's order for a layout: create handler, tracker, record.
  api::pipeline_layout Layout(std::vector<pipeline_layout_param> params, bool extend = true) {
    uint32_t count = static_cast<uint32_t>(params.size());
    pipeline_layout_param* given = params.data();
    if (extend) {
      mods::shader::OnCreatePipelineLayout(&device_, count, given);
    }
    const api::pipeline_layout layout{next_handle++};
    utils::pipeline_layout::OnInitPipelineLayout(&device_, count, given, layout);
    mods::shader::OnInitPipelineLayout(&device_, count, given, layout);
    return layout;
  }

  // A pipeline as the host creates it; `at_creation` false stands for one whose bytecode was not
  // swapped while it was created, so that the runtime replacement applies.
  api::pipeline Pipeline(api::pipeline_layout layout, std::vector<api::pipeline_subobject> objects,
                         bool at_creation = true) {
    const uint32_t count = static_cast<uint32_t>(objects.size());
    if (at_creation) {
      utils::pipeline::OnCreatePipeline(&device_, layout, count, objects.data());
    }
    const api::pipeline pipeline{next_handle++};
    utils::pipeline::OnInitPipeline(&device_, layout, count, objects.data(), pipeline);
    return pipeline;
  }

  void Bind(pipeline_stage stages, api::pipeline pipeline) {
    utils::pipeline::OnBindPipeline(&cmd_, stages, pipeline);
    cmd_.calls.clear();
    cmd_.bound.clear();
  }

  bool Dispatch() { return utils::command_action::OnDispatch(&cmd_, 8, 8, 1); }

  FakeDevice device_{device_api::d3d12};
  RecordingCommandList cmd_{&device_};
};

TEST_F(CommandInjection, ADispatchOfASwappedPipelinePushesTheBlockAtRootIndexFourAndNothingElse) {
  const auto game = Program(next_seed++);
  Attach({Entry(HashOf(game))});
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  const api::pipeline pipeline = Pipeline(Layout(GameRootSignature()), {compute.subobject});
  Bind(pipeline_stage::compute_shader, pipeline);
  block[3] = 42.0f;  // a change on another thread shows up in the next push

  EXPECT_FALSE(Dispatch());
  EXPECT_THAT(cmd_.calls, ElementsAre(std::string("push_constants")));
  ASSERT_EQ(cmd_.pushes.size(), 1u);
  const RecordingCommandList::Push& push = cmd_.pushes[0];
  EXPECT_EQ(static_cast<uint32_t>(push.stages), 0x20u);
  EXPECT_EQ(push.param, 4u);
  EXPECT_EQ(push.first, 0u);
  EXPECT_EQ(push.values, std::vector<float>(block, block + kSlots));
  EXPECT_EQ(push.values[3], 42.0f);
}

struct HookCase {
  const char* name;
  Hooks answers;
  bool skipped;
  std::vector<std::string> calls;
  int drawn;
};

class HookCases : public CommandInjection, public ::testing::WithParamInterface<HookCase> {};

// Every hook set, answering as the case says; the pipeline has a runtime replacement.
TEST_P(HookCases, SteerTheCommand) {
  const auto game = Program(next_seed++);
  CustomShader entry = Entry(HashOf(game));
  entry.on_draw = [](api::command_list*) { return hooks.draw; };
  entry.on_replace = [](api::command_list*) { return hooks.replace; };
  entry.on_inject = [](api::command_list*) { return hooks.inject; };
  entry.on_drawn = [](api::command_list*) { ++hooks.drawn; };
  Attach({entry});
  hooks = GetParam().answers;
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  const api::pipeline pipeline = Pipeline(Layout(GameRootSignature()), {compute.subobject}, false);
  Bind(pipeline_stage::compute_shader, pipeline);

  EXPECT_EQ(Dispatch(), GetParam().skipped);
  std::vector<std::string> calls(cmd_.calls.begin(), cmd_.calls.end());
  EXPECT_EQ(calls, GetParam().calls);
  EXPECT_EQ(hooks.drawn, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, HookCases,
    ::testing::Values(
        HookCase{"DrawFalseSkipsWithoutAfterHook", {false, true, true, 0}, true, {}, 0},
        // The after hook needs the command executed here, before it runs.
        HookCase{"ReplaceFalseLeavesTheCommandButRunsTheAfterHook",
                 {true, false, true, 0},
                 true,
                 {"dispatch"},
                 1},
        HookCase{"InjectFalseBindsWithoutPushing",
                 {true, true, false, 0},
                 true,
                 {"bind_pipeline", "dispatch"},
                 1},
        HookCase{"AllTruePushesThenBinds",
                 {true, true, true, 0},
                 true,
                 {"push_constants", "bind_pipeline", "dispatch"},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A layout the add-on does not extend with the whole block, by each rule that can refuse it: the
// line that says why, and pipelines made with it keep the game's program, at creation and at
// bind, and get nothing pushed.
struct RefusedLayoutCase {
  const char* name;
  std::vector<pipeline_layout_param> (*params)();
  bool game_filter;
  bool allow_partial;
  bool allow_existing_push_constants;
  std::string line;  // the warning that names the rule; "@" stands for the layout's handle
};

std::vector<pipeline_layout_param> WithRootConstants(uint32_t count, uint32_t dx_register = 0,
                                                     uint32_t space = 0) {
  std::vector<pipeline_layout_param> params = GameRootSignature();
  params.push_back(Constants(dx_register, count, space));
  return params;
}

class RefusedLayouts : public CommandInjection,
                       public ::testing::WithParamInterface<RefusedLayoutCase> {};

TEST_P(RefusedLayouts, KeepTheGamesProgramAndSayWhy) {
  const RefusedLayoutCase& c = GetParam();
  if (c.game_filter) {
    ModuleOptions().layout_filter = mod::IsReplacedPassLayout;
  }
  ModuleOptions().allow_partial_injection = c.allow_partial;
  ModuleOptions().allow_existing_push_constants = c.allow_existing_push_constants;
  const auto game = Program(next_seed++);
  Attach({Entry(HashOf(game))});
  LogHost::Instance().Clear();
  const api::pipeline_layout layout = Layout(c.params());
  std::string expected = c.line;  // "@" stands for the layout's handle
  if (const size_t at = expected.find('@'); at != std::string::npos) {
    expected.replace(at, 1, mods::shader::HandleText(layout.handle));
  }
  std::vector<std::string> warnings;
  for (const LoggedLine& line : LogHost::Instance().Lines()) {
    if (line.level == 2) {
      warnings.push_back(line.text);
    }
  }
  EXPECT_THAT(warnings, ::testing::Contains(expected));

  ShaderSubobject at_creation(pipeline_subobject_type::compute_shader, game);
  const api::pipeline created = Pipeline(layout, {at_creation.subobject});
  EXPECT_EQ(at_creation.desc.code, game.data()) << "the game's program stays at creation";
  ShaderSubobject later(pipeline_subobject_type::compute_shader, game);
  const api::pipeline unswapped = Pipeline(layout, {later.subobject}, false);
  for (const api::pipeline pipeline : {created, unswapped}) {
    utils::pipeline::OnBindPipeline(&cmd_, pipeline_stage::compute_shader, pipeline);
    EXPECT_THAT(cmd_.bound, IsEmpty()) << "no replacement is bound over it";
    cmd_.calls.clear();
    EXPECT_FALSE(Dispatch()) << "the game's dispatch goes ahead";
    EXPECT_THAT(cmd_.calls, IsEmpty()) << "nothing is pushed or bound";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, RefusedLayouts,
    ::testing::Values(
        RefusedLayoutCase{"TheGamesFilter", [] { return WithRootConstants(1); }, true, true, true,
                          "mods::shader::OnInitPipelineLayout(Params not created for: @: the "
                          "layout filter turned it down)"},
        RefusedLayoutCase{"NoDwordLeft", [] { return WithRootConstants(60); }, false, true, true,
                          "mods::shader::OnInitPipelineLayout(Params not created for: @: no root "
                          "dwords left for the injected block: 64 of 64 spent, root_dwords: 64, "
                          "descriptor_injection_cost: 0)"},
        RefusedLayoutCase{"OnlyPartOfTheBlockFitsAndPartialInjectionIsOff",
                          [] { return WithRootConstants(56); }, false, false, true,
                          "mods::shader::OnInitPipelineLayout(Params not created for: @: only 4 "
                          "of the 21 injected values fit in the 64 root dwords, root_dwords: 60, "
                          "descriptor_injection_cost: 0)"},
        // Partial injection extends the layout with 4 of the 21 values: the programs, which read
        // all 21, would see a block cut short, so they are not used.
        RefusedLayoutCase{"OnlyPartOfTheBlockFits", [] { return WithRootConstants(56); }, false,
                          true, true,
                          "mods::shader::OnCreatePipelineLayout(shader injection oversized: 21/4, "
                          "root_dwords: 60, descriptor_injection_cost: 0 )"},
        RefusedLayoutCase{"TheBlocksRegisterIsTaken", [] { return WithRootConstants(1, 13, 50); },
                          false, true, true,
                          "mods::shader::OnInitPipelineLayout(Params not created for: @: register "
                          "b13 of space 50 is taken (its constant buffers there reach b13))"},
        RefusedLayoutCase{"ItHasPushConstantsOfItsOwn", [] { return WithRootConstants(4); }, false,
                          true, false,
                          "mods::shader::OnInitPipelineLayout(Params not created for: @: it "
                          "already has push constants (1 parameters))"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandInjection, AReplacementOfOnlySomeBoundStagesIsNotBound) {
  const auto vertex = Program(next_seed++);
  const auto pixel = Program(next_seed++);
  Attach({Entry(HashOf(pixel))});
  ShaderSubobject vs(pipeline_subobject_type::vertex_shader, vertex);
  ShaderSubobject ps(pipeline_subobject_type::pixel_shader, pixel);
  const api::pipeline pipeline =
      Pipeline(Layout(GameRootSignature()), {vs.subobject, ps.subobject}, false);
  Bind(static_cast<pipeline_stage>(0x88), pipeline);

  EXPECT_FALSE(utils::command_action::OnDraw(&cmd_, 3, 1, 0, 0));
  // The constants still go; the game's pipeline stays bound.
  EXPECT_THAT(cmd_.calls, ElementsAre(std::string("push_constants")));
  ASSERT_EQ(cmd_.pushes.size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(cmd_.pushes[0].stages), 0xDFu);
}

TEST_F(CommandInjection, AnUnresolvedLayoutRunsTheCommandUntouched) {
  const auto game = Program(next_seed++);
  Attach({Entry(HashOf(game))});
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  // Not extended: its record keeps no injection index, though a replacement pipeline exists.
  const api::pipeline pipeline =
      Pipeline(Layout(GameRootSignature(), false), {compute.subobject}, false);
  Bind(pipeline_stage::compute_shader, pipeline);

  EXPECT_FALSE(Dispatch());
  EXPECT_THAT(cmd_.calls, IsEmpty());
}

TEST_F(CommandInjection, TwoEntriesOfOneHashUseTheFirst) {
  const auto game = Program(next_seed++);
  CustomShader second = Entry(HashOf(game));
  second.on_draw = [](api::command_list*) { return false; };
  Attach({Entry(HashOf(game)), second});
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  const api::pipeline pipeline = Pipeline(Layout(GameRootSignature()), {compute.subobject});
  Bind(pipeline_stage::compute_shader, pipeline);

  EXPECT_FALSE(Dispatch());
  EXPECT_THAT(cmd_.calls, ElementsAre(std::string("push_constants")));
}

}  // namespace
}  // namespace luxara::testing
