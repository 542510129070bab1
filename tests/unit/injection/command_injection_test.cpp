// The per-command path of the injection module over the real trackers: the module attached with
// a list of custom shaders, the game's root signature extended and recorded, pipelines created and
// bound on a recording command list, and what each dispatch or draw issues.
#include "mods/command_injection.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "addon/injection_options.h"
#include "mods/device_events.h"
#include "mods/layout_planning.h"
#include "mods/layout_records.h"
#include "mods/present_handler.h"
#include "mods/shader.h"
#include "mods/shader_log.h"
#include "mods/shader_options.h"
#include "mods/shader_state.h"
#include "platform/display.h"
#include "sim/device/dxgi_chain.h"
#include "sim/device/unsimulated.h"
#include "tests/support/log_host.h"
#include "tests/support/program_code.h"
#include "tests/unit/injection/fake_device.h"
#include "tests/unit/injection/layout_params.h"
#include "utils/command_action.h"
#include "utils/pipeline.h"
#include "utils/pipeline_layout.h"
#include "utils/resource.h"
#include "utils/shader.h"
#include "utils/shader_hash.h"
#include "utils/state.h"
#include "utils/swapchain.h"
#include "utils/use_reason.h"

namespace luxara::testing {
namespace {

using api::descriptor_type;
using api::device_api;
using api::pipeline_layout_param;
using api::pipeline_stage;
using api::pipeline_subobject_type;
using mods::shader::CustomShader;
using mods::shader::State;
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
  explicit CommandInjection(device_api api = device_api::d3d12) : device_(api) {}

  // What each test hands to the module's Use.
  mods::shader::Options options_;

  void SetUp() override {
    hooks = {};
    for (size_t i = 0; i < kSlots; ++i) {
      block[i] = static_cast<float>(i) + 0.5f;
    }
    options_ = {};
    options_.injection_space = 50;
    options_.expected_cbuffer_index = 13;
    options_.allow_existing_push_constants = true;
    while (mods::shader::TakeNewestKeptLayout()) {
    }
  }
  void TearDown() override {
    utils::state::OnDestroyCommandList(&cmd_);
    mods::shader::Use(utils::kDetach, {}, {});
    mods::shader::OnDestroyDevice(&device_);
    utils::pipeline::OnDestroyDevice(&device_);
    options_ = {};
  }

  static CustomShader Entry(uint32_t hash) {
    CustomShader entry;
    entry.hash = hash;
    entry.code = {kReplacement.data(), kReplacement.size()};
    return entry;
  }

  void Attach(const std::vector<CustomShader>& list) {
    mods::shader::Use(utils::kAttach, list, {block, kSlots}, options_);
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
  bool Draw() { return utils::command_action::OnDraw(&cmd_, 3, 1, 0, 0); }

  FakeDevice device_;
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

struct PartialCase {
  const char* name;
  std::vector<pipeline_layout_param> game;
  uint32_t param;  // where the block lands
  size_t pushed;   // how many of its values the parameter holds
};

void PrintTo(const PartialCase& c, std::ostream* out) {
  *out << c.name;
}

class PartialInjection : public CommandInjection,
                         public ::testing::WithParamInterface<PartialCase> {};

// However much of the block the root signature had room for, each dispatch pushes exactly that
// many values: a push past the parameter's end is not a valid root-constant call.
TEST_P(PartialInjection, PushesWhatTheParameterHolds) {
  const auto game = Program(next_seed++);
  Attach({Entry(HashOf(game))});
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  const api::pipeline pipeline = Pipeline(Layout(GetParam().game), {compute.subobject});
  Bind(pipeline_stage::compute_shader, pipeline);

  EXPECT_FALSE(Dispatch());
  ASSERT_EQ(cmd_.pushes.size(), 1u);
  EXPECT_EQ(cmd_.pushes[0].param, GetParam().param);
  EXPECT_EQ(cmd_.pushes[0].first, 0u);
  EXPECT_EQ(cmd_.pushes[0].values, std::vector<float>(block, block + GetParam().pushed));
}

// The queue whose immediate command list the present handler pushes on, and the swap chain of
// the device.
class ImmediateQueue final : public sim::UnsimulatedCommandQueue {
 public:
  explicit ImmediateQueue(api::command_list* immediate) : immediate_(immediate) {}
  api::device* get_device() override { return immediate_->get_device(); }
  api::command_list* get_immediate_command_list() override { return immediate_; }

 private:
  api::command_list* immediate_;
};

class DeviceSwapchain final : public sim::UnsimulatedSwapchain {
 public:
  explicit DeviceSwapchain(api::device* device) : device_(device) {}
  api::device* get_device() override { return device_; }
  api::color_space get_color_space() const override { return api::color_space::srgb_nonlinear; }

 private:
  api::device* device_;
};

// The push once more at present, for the pipeline bound on the queue's immediate list: as far as
// its parameter holds the block, too.
TEST_P(PartialInjection, APresentPushesWhatTheBoundPipelinesParameterHolds) {
  options_.push_on_present = true;
  const auto game = Program(next_seed++);
  Attach({Entry(HashOf(game))});
  ShaderSubobject pixel(pipeline_subobject_type::pixel_shader, game);
  const api::pipeline pipeline = Pipeline(Layout(GetParam().game), {pixel.subobject});
  Bind(pipeline_stage::pixel_shader, pipeline);
  ImmediateQueue queue(&cmd_);
  DeviceSwapchain swapchain(&device_);

  mods::shader::OnPresent(&queue, &swapchain, nullptr, nullptr, 0, nullptr);
  ASSERT_EQ(cmd_.pushes.size(), 1u);
  EXPECT_EQ(static_cast<uint32_t>(cmd_.pushes[0].stages), 0xDFu);
  EXPECT_EQ(cmd_.pushes[0].param, GetParam().param);
  EXPECT_EQ(cmd_.pushes[0].values, std::vector<float>(block, block + GetParam().pushed));
}

INSTANTIATE_TEST_SUITE_P(
    RootBudgets, PartialInjection,
    ::testing::Values(PartialCase{"WholeBlockBesideFourTables", GameRootSignature(), 4, kSlots},
                      PartialCase{"FourteenBeside50RootDwords", {Constants(0, 50)}, 1, 14},
                      PartialCase{"OneBeside63RootDwords", {Constants(0, 63)}, 1, 1},
                      PartialCase{"FourteenBesideTheGamesOwnBlockInTheSpace",
                                  {Constants(0, 10, 50), Constants(1, 40)},
                                  2,
                                  14}),
    [](const auto& info) { return std::string(info.param.name); });

// With the block delivered through a constant buffer, every dispatch binds that buffer at the
// block's register, though the shader itself declares nothing and steers nothing.
TEST_F(CommandInjection, ConstantBufferDeliveryPushesTheRootConstantsBufferOnEveryDispatch) {
  options_.d3d12_use_constant_buffer = true;
  const auto game = Program(next_seed++);
  Attach({Entry(HashOf(game))});
  ASSERT_EQ(device_.created.size(), 1u);  // the root-signature constants buffer
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  const api::pipeline pipeline = Pipeline(Layout(GameRootSignature()), {compute.subobject});
  Bind(pipeline_stage::compute_shader, pipeline);

  for (int dispatch = 0; dispatch < 2; ++dispatch) {
    EXPECT_FALSE(Dispatch());
  }
  EXPECT_THAT(cmd_.calls,
              ElementsAre(std::string("push_descriptors"), std::string("push_descriptors")));
  ASSERT_EQ(cmd_.descriptor_pushes.size(), 2u);
  for (const RecordingCommandList::DescriptorPush& push : cmd_.descriptor_pushes) {
    EXPECT_EQ(static_cast<uint32_t>(push.stages), 0x20u);
    EXPECT_EQ(push.param, 4u);
    EXPECT_EQ(push.binding, 0u);
    EXPECT_EQ(push.type, descriptor_type::constant_buffer);
    ASSERT_EQ(push.buffers.size(), 1u);
    EXPECT_NE(push.buffers[0].buffer.handle, 0u);
    EXPECT_EQ(push.buffers[0].offset, 0u);
    EXPECT_EQ(push.buffers[0].size, 256u);
  }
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
    options_.layout_filter = starbolt::IsReplacedPassLayout;
  }
  options_.allow_partial_injection = c.allow_partial;
  options_.allow_existing_push_constants = c.allow_existing_push_constants;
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

// What a bind found of the pipeline's replacement must not outlive the pipeline: made again under
// the same handle before the commands, now from a program swapped while it was created, it has
// no replacement for the commands to bind.
TEST_F(CommandInjection, AReplacementTheBindFoundGoesWithAPipelineMadeAgainBeforeItsCommands) {
  const auto game = Program(next_seed++);
  Attach({Entry(HashOf(game))});
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  const api::pipeline_layout layout = Layout(GameRootSignature());
  const api::pipeline pipeline = Pipeline(layout, {compute.subobject}, false);
  Bind(pipeline_stage::compute_shader, pipeline);
  EXPECT_FALSE(Dispatch());
  EXPECT_THAT(cmd_.calls, ElementsAre(std::string("push_constants"), std::string("bind_pipeline")));
  cmd_.calls.clear();

  Bind(pipeline_stage::compute_shader, pipeline);
  utils::pipeline::OnDestroyPipeline(&device_, pipeline);
  utils::pipeline::OnCreatePipeline(&device_, layout, 1, &compute.subobject);
  utils::pipeline::OnInitPipeline(&device_, layout, 1, &compute.subobject, pipeline);
  EXPECT_FALSE(Dispatch());
  EXPECT_THAT(cmd_.calls, ElementsAre(std::string("push_constants")));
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

// D3D11 command lists, on which the block is a constant buffer of its own at b13: with the
// option, what the game bound there is saved before the push and bound again after the command.
class D3D11ConstantBuffers : public CommandInjection {
 protected:
  D3D11ConstantBuffers() : CommandInjection(device_api::d3d11) {}

  void SetUp() override {
    CommandInjection::SetUp();
    options_.injection_space = 0;
    options_.save_d3d11_constant_buffers = true;
  }

  // The game binds `buffer` at b13 for `stages`, as the host reports it.
  void BindGameBuffer(api::shader_stage stages, uint64_t buffer) {
    const api::buffer_range range{{buffer}, 256, 512};
    utils::state::OnPushDescriptors(&cmd_, stages, kGameLayout, 2,
                                    {{0}, 13, 0, 1, descriptor_type::constant_buffer, &range});
  }

  // A pipeline of a vertex and a pixel shader bound for both stages, with the entries given.
  void BindDrawPipeline(const std::vector<uint8_t>& vertex, const std::vector<uint8_t>& pixel) {
    ShaderSubobject vs(pipeline_subobject_type::vertex_shader, vertex);
    ShaderSubobject ps(pipeline_subobject_type::pixel_shader, pixel);
    const api::pipeline pipeline =
        Pipeline(Layout({Table({&kGameRanges[0], 1})}), {vs.subobject, ps.subobject});
    Bind(static_cast<pipeline_stage>(0x88), pipeline);
  }

  std::vector<std::string> Calls() const { return {cmd_.calls.begin(), cmd_.calls.end()}; }

  // What one push of descriptors put back: its stage and the buffer (0 for none).
  struct Restored {
    uint32_t stage;
    uint64_t layout;
    uint32_t param;
    uint64_t buffer;
    bool operator==(const Restored&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Restored& r) {
      return out << "{stage 0x" << std::hex << r.stage << ", layout 0x" << r.layout << std::dec
                 << ", param " << r.param << ", buffer 0x" << std::hex << r.buffer << std::dec
                 << "}";
    }
  };
  std::vector<Restored> RestoredBuffers() const {
    std::vector<Restored> restored;
    for (const RecordingCommandList::DescriptorPush& push : cmd_.descriptor_pushes) {
      EXPECT_EQ(push.binding, 13u);
      EXPECT_EQ(push.type, descriptor_type::constant_buffer);
      EXPECT_EQ(push.buffers.size(), 1u);
      restored.push_back({static_cast<uint32_t>(push.stages), push.layout.handle, push.param,
                          push.buffers.empty() ? ~uint64_t{0} : push.buffers[0].buffer.handle});
    }
    return restored;
  }

  static constexpr api::pipeline_layout kGameLayout{0x6A11};
};

struct SaveCase {
  const char* name;
  bool save;
  uint32_t injection_space;
  bool executed_here;
  std::vector<std::string> calls;
};

void PrintTo(const SaveCase& c, std::ostream* out) {
  *out << c.name;
}

class D3D11Saves : public D3D11ConstantBuffers, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(D3D11Saves, PutBackTheGamesBufferAfterADispatch) {
  options_.save_d3d11_constant_buffers = GetParam().save;
  options_.injection_space = GetParam().injection_space;
  const auto game = Program(next_seed++);
  Attach({Entry(HashOf(game))});
  ShaderSubobject compute(pipeline_subobject_type::compute_shader, game);
  const api::pipeline pipeline =
      Pipeline(Layout({Table({&kGameRanges[0], 1})}), {compute.subobject});
  Bind(pipeline_stage::compute_shader, pipeline);
  BindGameBuffer(api::shader_stage::compute, 0xB1);

  EXPECT_EQ(Dispatch(), GetParam().executed_here);
  EXPECT_EQ(Calls(), GetParam().calls);
  ASSERT_FALSE(cmd_.pushes.empty());
  EXPECT_EQ(static_cast<uint32_t>(cmd_.pushes[0].stages), 0x20u);
  if (GetParam().executed_here) {
    EXPECT_THAT(RestoredBuffers(), ElementsAre(Restored{0x20, kGameLayout.handle, 2, 0xB1}));
    EXPECT_EQ(cmd_.descriptor_pushes[0].buffers[0].offset, 256u);
    EXPECT_EQ(cmd_.descriptor_pushes[0].buffers[0].size, 512u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, D3D11Saves,
    ::testing::Values(
        SaveCase{"Saved", true, 0, true, {"push_constants", "dispatch", "push_descriptors"}},
        SaveCase{"OptionOff", false, 0, false, {"push_constants"}},
        SaveCase{"BlockInAnotherSpace", true, 50, false, {"push_constants"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(D3D11ConstantBuffers, ADrawPutsBackEveryGraphicsStageAndEmptiesTheSlotsTheGameLeftEmpty) {
  const auto vertex = Program(next_seed++);
  const auto pixel = Program(next_seed++);
  Attach({Entry(HashOf(pixel))});
  BindDrawPipeline(vertex, pixel);
  BindGameBuffer(api::shader_stage::vertex, 0xB2);

  EXPECT_TRUE(Draw());
  EXPECT_EQ(Calls(), std::vector<std::string>({"push_constants", "draw", "push_descriptors",
                                               "push_descriptors", "push_descriptors",
                                               "push_descriptors", "push_descriptors"}));
  // Newest first: pixel, geometry, domain and hull had nothing bound; vertex had the game's.
  EXPECT_THAT(RestoredBuffers(),
              ElementsAre(Restored{0x10, 0, 0, 0}, Restored{0x8, 0, 0, 0}, Restored{0x4, 0, 0, 0},
                          Restored{0x2, 0, 0, 0}, Restored{0x1, kGameLayout.handle, 2, 0xB2}));
}

TEST_F(D3D11ConstantBuffers, AHookThatSkipsTheCommandPutsBackWhatAnEarlierEntryPushedOver) {
  const auto vertex = Program(next_seed++);
  const auto pixel = Program(next_seed++);
  CustomShader skipping = Entry(HashOf(pixel));
  skipping.on_draw = [](api::command_list*) { return false; };
  // The vertex stage's entry runs first and pushes; the pixel stage's skips the draw.
  Attach({Entry(HashOf(vertex)), skipping});
  BindDrawPipeline(vertex, pixel);
  BindGameBuffer(api::shader_stage::pixel, 0xB3);
  BindGameBuffer(api::shader_stage::vertex, 0xB4);

  EXPECT_TRUE(Draw());
  EXPECT_EQ(Calls(),
            std::vector<std::string>({"push_constants", "push_descriptors", "push_descriptors",
                                      "push_descriptors", "push_descriptors", "push_descriptors"}));
  EXPECT_THAT(RestoredBuffers(),
              ElementsAre(Restored{0x10, kGameLayout.handle, 2, 0xB3}, Restored{0x8, 0, 0, 0},
                          Restored{0x4, 0, 0, 0}, Restored{0x2, 0, 0, 0},
                          Restored{0x1, kGameLayout.handle, 2, 0xB4}));
  // Nothing is left to put back after the next command.
  cmd_.calls.clear();
  cmd_.descriptor_pushes.clear();
  hooks = {};
  EXPECT_TRUE(Draw());
  EXPECT_THAT(RestoredBuffers(), ::testing::SizeIs(5));
}

// A swap chain of two back buffers shown on one display: the native handle is the simulation's
// stand-in for DXGI, which reports the display's colour space and peak.
class DisplayedSwapchain final : public sim::UnsimulatedSwapchain {
 public:
  DisplayedSwapchain(api::device* device, uint32_t dxgi_color_space, float peak)
      : device_(device), first_(next_handle) {
    next_handle += 2;
    dxgi_.description.color_space = dxgi_color_space;
    dxgi_.description.max_luminance = peak;
  }
  api::device* get_device() override { return device_; }
  uint64_t get_native() const override { return reinterpret_cast<uint64_t>(&dxgi_); }
  api::resource* get_back_buffer(api::resource* result, uint32_t index) override {
    *result = {first_ + index};
    return result;
  }
  uint32_t get_back_buffer_count() const override { return 2; }
  uint32_t get_current_back_buffer_index() const override { return 0; }
  api::color_space get_color_space() const override { return api::color_space::hdr10_st2084; }

  api::resource BackBuffer(uint32_t index) const { return {first_ + index}; }
  void MoveTo(uint32_t dxgi_color_space, float peak) {
    dxgi_.description.color_space = dxgi_color_space;
    dxgi_.description.max_luminance = peak;
  }

 private:
  api::device* device_;
  uint64_t first_;
  sim::SimulatedDxgiChain dxgi_;
};

// The field of the block the pushes of draws carry the peak in.
constexpr size_t kPeakField = 6;

// Draws write render targets; the mod asks that their pushes carry the peak brightness of the
// display behind the first one.
class PeakNitsTarget : public CommandInjection {
 protected:
  void SetUp() override {
    CommandInjection::SetUp();
    options_.peak_nits_target = &block[kPeakField];
  }
  void TearDown() override {
    utils::swapchain::OnDestroyCommandList(&cmd_);
    CommandInjection::TearDown();
  }

  // Attaches with one custom shader and binds a pipeline of it for `stage`; the command list
  // gets its swap-chain record when `with_record`.
  void BindCustomPipeline(pipeline_subobject_type type, pipeline_stage stage,
                          bool with_record = true) {
    const auto game = Program(next_seed++);
    Attach({Entry(HashOf(game))});
    if (with_record) {
      utils::swapchain::OnInitCommandList(&cmd_);
    }
    ShaderSubobject shader(type, game);
    Bind(stage, Pipeline(Layout(GameRootSignature()), {shader.subobject}));
  }

  // The host's order at init_swapchain: the resource utility's handler, then the swap-chain
  // utility's.
  void Show(DisplayedSwapchain& chain) {
    utils::resource::OnInitSwapchain(&chain, false);
    utils::swapchain::OnInitSwapchain(&chain, false);
  }

  // A render-target view of `resource`, bound as the only target.
  void BindTargetOn(api::resource resource) {
    const api::resource_view view{next_handle++};
    utils::resource::OnInitResourceView(&device_, resource, api::resource_usage::render_target, {},
                                        view);
    utils::swapchain::OnBindRenderTargetsAndDepthStencil(&cmd_, 1, &view, {0});
  }

  // The single push of the last command; the block's own values but for the peak field.
  float PushedPeak() {
    EXPECT_EQ(cmd_.pushes.size(), 1u);
    if (cmd_.pushes.size() != 1) {
      return 0.0f;
    }
    std::vector<float> values = cmd_.pushes[0].values;
    const float peak = values.at(kPeakField);
    values[kPeakField] = block[kPeakField];
    EXPECT_EQ(values, std::vector<float>(block, block + kSlots));
    return peak;
  }
};

enum class Target { kBackBuffer, kOtherResource, kNone };

struct PeakCase {
  const char* name;
  uint32_t dxgi_color_space;
  float display_peak;
  Target target;
  float pushed;
};

void PrintTo(const PeakCase& c, std::ostream* out) {
  *out << c.name;
}

class PeakCases : public PeakNitsTarget, public ::testing::WithParamInterface<PeakCase> {};

TEST_P(PeakCases, ADrawCarriesThePeakBehindItsFirstRenderTarget) {
  const PeakCase& c = GetParam();
  BindCustomPipeline(pipeline_subobject_type::pixel_shader, pipeline_stage::pixel_shader);
  DisplayedSwapchain chain(&device_, c.dxgi_color_space, c.display_peak);
  Show(chain);
  if (c.target == Target::kBackBuffer) {
    BindTargetOn(chain.BackBuffer(1));
  } else if (c.target == Target::kOtherResource) {
    const api::resource texture{next_handle++};
    utils::resource::OnInitResource(&device_, {}, nullptr, api::resource_usage::render_target,
                                    texture);
    BindTargetOn(texture);
  }
  const float own = block[kPeakField];

  EXPECT_FALSE(Draw());
  EXPECT_EQ(PushedPeak(), c.pushed);
  EXPECT_EQ(block[kPeakField], own) << "the live block is the mod's alone";
}

INSTANTIATE_TEST_SUITE_P(
    Displays, PeakCases,
    ::testing::Values(PeakCase{"Hdr10BackBuffer", 12, 800.0f, Target::kBackBuffer, 800.0f},
                      PeakCase{"ScRgbBackBuffer", 1, 1500.0f, Target::kBackBuffer, 1500.0f},
                      PeakCase{"SdrBackBuffer", 0, 400.0f, Target::kBackBuffer, -1.0f},
                      PeakCase{"TargetOfAnotherResource", 12, 800.0f, Target::kOtherResource,
                               -1.0f},
                      PeakCase{"NoRenderTarget", 12, 800.0f, Target::kNone, -1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

// A swap chain moved to another display carries the new display's peak from its next
// init_swapchain on (a resize that keeps the buffers), and an SDR display none.
TEST_F(PeakNitsTarget, AResizedSwapchainCarriesItsNewDisplaysPeak) {
  BindCustomPipeline(pipeline_subobject_type::pixel_shader, pipeline_stage::pixel_shader);
  DisplayedSwapchain chain(&device_, 12, 1000.0f);
  Show(chain);
  BindTargetOn(chain.BackBuffer(0));
  EXPECT_FALSE(Draw());
  EXPECT_EQ(PushedPeak(), 1000.0f);

  for (const auto& [dxgi_color_space, peak, pushed] :
       {std::tuple{12u, 600.0f, 600.0f}, std::tuple{0u, 300.0f, -1.0f}}) {
    chain.MoveTo(dxgi_color_space, peak);
    Show(chain);
    cmd_.pushes.clear();
    EXPECT_FALSE(Draw());
    EXPECT_EQ(PushedPeak(), pushed);
  }
}

TEST_F(PeakNitsTarget, ADispatchPushesTheBlockAsItIs) {
  BindCustomPipeline(pipeline_subobject_type::compute_shader, pipeline_stage::compute_shader);
  DisplayedSwapchain chain(&device_, 12, 800.0f);
  Show(chain);
  BindTargetOn(chain.BackBuffer(0));

  EXPECT_FALSE(Dispatch());
  ASSERT_EQ(cmd_.pushes.size(), 1u);
  EXPECT_EQ(cmd_.pushes[0].values, std::vector<float>(block, block + kSlots));
}

// A command list made before the swap-chain utility attached has no record of its targets: its
// draws carry -1, and the log says so once for it.
TEST_F(PeakNitsTarget, ACommandListWithoutARecordIsLoggedOnce) {
  BindCustomPipeline(pipeline_subobject_type::pixel_shader, pipeline_stage::pixel_shader, false);
  LogHost::Instance().Clear();
  EXPECT_FALSE(Draw());
  EXPECT_FALSE(Draw());
  ASSERT_EQ(cmd_.pushes.size(), 2u);
  EXPECT_EQ(cmd_.pushes[0].values[kPeakField], -1.0f);
  EXPECT_EQ(cmd_.pushes[1].values[kPeakField], -1.0f);
  EXPECT_THAT(
      LogHost::Instance().Lines(),
      ::testing::Contains(LoggedLine{1, "mods::shader::OnCommandAction(swapchain state is null)"})
          .Times(1));
}

// The command's record of its targets is looked up once, by the first handler that needs it, and
// read from the command's context by every other.
TEST_F(PeakNitsTarget, TheCommandKeepsItsSwapchainRecordForItsOtherHandlers) {
  BindCustomPipeline(pipeline_subobject_type::pixel_shader, pipeline_stage::pixel_shader);
  DisplayedSwapchain chain(&device_, 12, 700.0f);
  Show(chain);
  BindTargetOn(chain.BackBuffer(0));
  utils::command_action::CommandAction action;
  action.cmd_list = &cmd_;
  EXPECT_EQ(mods::shader::PeakNitsOf(action), 700.0f);
  EXPECT_EQ(action.swapchain_state, utils::swapchain::GetSwapchainState(&cmd_));

  // A context that already holds a record reads that one, not the command list's.
  utils::swapchain::SwapchainState elsewhere;
  action.swapchain_state = &elsewhere;
  EXPECT_EQ(mods::shader::PeakNitsOf(action), -1.0f);
}

struct HookFlagCase {
  const char* name;
  bool on_replace;
  bool on_inject;
};

void PrintTo(const HookFlagCase& c, std::ostream* out) {
  *out << c.name;
}

class HookFlags : public CommandInjection, public ::testing::WithParamInterface<HookFlagCase> {};

// What the attach learnt of the list's hooks stays for the module's life, and the next attach
// learns it again from its own list.
TEST_P(HookFlags, AreStoredAtAttachFromTheList) {
  CustomShader plain = Entry(HashOf(Program(next_seed++)));
  CustomShader hooked = Entry(HashOf(Program(next_seed++)));
  if (GetParam().on_replace) {
    hooked.on_replace = [](api::command_list*) { return true; };
  }
  if (GetParam().on_inject) {
    hooked.on_inject = [](api::command_list*) { return true; };
  }
  Attach({plain, hooked});
  EXPECT_EQ(mods::shader::State().has_on_replace, GetParam().on_replace);
  EXPECT_EQ(mods::shader::State().has_on_inject, GetParam().on_inject);
  mods::shader::Use(utils::kDetach, {}, {});
  mods::shader::Use(utils::kAttach, std::vector<CustomShader>{plain}, {block, kSlots}, options_);
  EXPECT_FALSE(mods::shader::State().has_on_replace);
  EXPECT_FALSE(mods::shader::State().has_on_inject);
}

INSTANTIATE_TEST_SUITE_P(Lists, HookFlags,
                         ::testing::Values(HookFlagCase{"NoHooks", false, false},
                                           HookFlagCase{"OnReplace", true, false},
                                           HookFlagCase{"OnInject", false, true},
                                           HookFlagCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace luxara::testing
