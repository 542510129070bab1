// What the init_pipeline_layout handler records for a layout the host created: where the block
// is pushed, through which layout, and every line it writes on the way.
#include "mods/layout_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "addon/injection_options.h"
#include "mods/device_events.h"
#include "mods/layout_planning.h"
#include "mods/shader_log.h"
#include "mods/shader_options.h"
#include "mods/shader_state.h"
#include "tests/support/log_host.h"
#include "tests/unit/injection/fake_device.h"
#include "tests/unit/injection/layout_params.h"
#include "utils/pipeline_layout.h"
#include "utils/use_reason.h"

namespace luxara::testing {
namespace {

using api::descriptor_type;
using api::device_api;
using api::pipeline_layout;
using api::pipeline_layout_param;
using mods::shader::HandleText;
using mods::shader::State;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kOrigin[] = "mods::shader::OnInitPipelineLayout(";
constexpr uint32_t kSlots = 21;

const api::descriptor_range kGameRanges[] = {
    Range(descriptor_type::texture_shader_resource_view, 0, 128),
    Range(descriptor_type::constant_buffer, 0, 14),
    Range(descriptor_type::texture_unordered_access_view, 0, 16),
    Range(descriptor_type::sampler, 0, 16),
};
const api::descriptor_range kTwoConstantBuffers[] = {Range(descriptor_type::constant_buffer, 0, 2)};
const api::descriptor_range kFourteenConstantBuffers[] = {
    Range(descriptor_type::constant_buffer, 0, 14)};

std::vector<pipeline_layout_param> GameRootSignature() {
  return {Table({&kGameRanges[0], 1}), Table({&kGameRanges[1], 1}), Table({&kGameRanges[2], 1}),
          Table({&kGameRanges[3], 1})};
}

// The lines this handler wrote, without the other modules'.
std::vector<LoggedLine> HandlerLines() {
  std::vector<LoggedLine> lines;
  for (const LoggedLine& line : LogHost::Instance().Lines()) {
    if (line.text.starts_with("mods::shader::OnInitPipelineLayout(") ||
        line.text.starts_with("mods::shader::OnDestroyPipelineLayout(")) {
      lines.push_back(line);
    }
  }
  return lines;
}

// The record fields the handler writes.
struct Recorded {
  uint64_t injection_layout;
  int32_t injection_index;
  uint32_t cbv_index;
  uint32_t injection_offset;
  bool operator==(const Recorded&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Recorded& r) {
    return out << "{layout " << r.injection_layout << ", index " << r.injection_index << ", b"
               << r.cbv_index << ", offset " << r.injection_offset << "}";
  }
};

class LayoutRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    State().options = {};
    State().options.injection_slot_count = kSlots;
    State().options.injection_space = 50;
    State().options.expected_cbuffer_index = 13;
    State().options.allow_existing_push_constants = true;
    utils::pipeline_layout::Use(utils::kAttach);
    // Arrays other suites planned on this thread and no layout took over.
    while (mods::shader::TakeNewestKeptLayout()) {
    }
  }
  void TearDown() override {
    for (FakeDevice* device : devices_) {
      mods::shader::OnDestroyDevice(device);
    }
    utils::pipeline_layout::Use(utils::kDetach);
    State().options = {};
  }

  FakeDevice& Device(device_api api) {
    auto& device = owned_.emplace_back(std::make_unique<FakeDevice>(api));
    devices_.push_back(device.get());
    mods::shader::OnInitDevice(device.get());
    return *device;
  }

  // The host's order: the create handler may replace the parameters, the tracker records the
  // layout, then the handler under test runs.
  pipeline_layout CreateLayout(FakeDevice& device, std::vector<pipeline_layout_param> params,
                               bool plan = true) {
    uint32_t count = static_cast<uint32_t>(params.size());
    pipeline_layout_param* given = params.data();
    if (plan) {
      mods::shader::OnCreatePipelineLayout(&device, count, given);
    }
    return InitLayout(device, count, given);
  }

  // The host's init events for a layout it created from `params`.
  pipeline_layout InitLayout(FakeDevice& device, uint32_t count,
                             const pipeline_layout_param* params) {
    const pipeline_layout layout{next_layout_++};
    utils::pipeline_layout::OnInitPipelineLayout(&device, count, params, layout);
    LogHost::Instance().Clear();
    mods::shader::OnInitPipelineLayout(&device, count, params, layout);
    return layout;
  }

  static Recorded RecordOf(pipeline_layout layout) {
    const utils::pipeline_layout::PipelineLayoutData* data =
        utils::pipeline_layout::GetPipelineLayout(layout);
    EXPECT_NE(data, nullptr);
    if (data == nullptr) {
      return {};
    }
    return {data->injection_layout.handle, data->injection_index, data->cbv_index,
            data->injection_offset};
  }

  std::vector<std::unique_ptr<FakeDevice>> owned_;
  std::vector<FakeDevice*> devices_;
  // Handles no other test used: the layout table outlives a test.
  static inline uint64_t next_layout_ = 0x7000;
};

TEST_F(LayoutRecords, TheGamesExtendedRootSignatureRecordsIndexFourAtRegisterThirteen) {
  FakeDevice& device = Device(device_api::d3d12);
  const pipeline_layout layout = CreateLayout(device, GameRootSignature());
  EXPECT_EQ(RecordOf(layout), (Recorded{layout.handle, 4, 13, 0}));
  const std::string handle = HandleText(layout.handle);
  EXPECT_THAT(HandlerLines(),
              ElementsAre(LoggedLine{3, kOrigin + handle +
                                            ", injection index: 4, descriptor injection index: -1,"
                                            " descriptor injection count: 0, injection layout: " +
                                            handle + ", cbvIndex:13 )"}));
  EXPECT_THAT(device.created_layouts, IsEmpty());
}

TEST_F(LayoutRecords, TheLastPushConstantParameterInTheSpaceWins) {
  FakeDevice& device = Device(device_api::d3d12);
  std::vector<pipeline_layout_param> params = GameRootSignature();
  uint32_t count = static_cast<uint32_t>(params.size());
  pipeline_layout_param* planned = params.data();
  ASSERT_TRUE(mods::shader::OnCreatePipelineLayout(&device, count, planned));
  // The planned array with one more block after the injected one, as the host creates it.
  std::optional<mods::shader::PlannedLayout> kept = mods::shader::TakeKeptLayout(planned);
  ASSERT_TRUE(kept.has_value());
  kept->params.push_back(Constants(20, 4, 50));
  kept->ranges.emplace_back();
  const pipeline_layout_param* created = mods::shader::KeepAlive(std::move(*kept));
  const pipeline_layout layout = InitLayout(device, count + 1, created);
  EXPECT_EQ(RecordOf(layout), (Recorded{layout.handle, 5, 20, 0}));
}

TEST_F(LayoutRecords, AVulkanRangeHoldingTheBlockAtItsEndGetsItsOffsetPlusSeven) {
  FakeDevice& device = Device(device_api::vulkan);
  const auto compute_and_pixel = static_cast<api::shader_stage>(0x30);
  // A range of 28 values from offset 4: the block takes its last 21.
  std::vector<pipeline_layout_param> params = {Table({&kGameRanges[0], 1}),
                                               Constants(0, 28, 0, 4, compute_and_pixel)};
  // As the create handler would have kept it: the host creates the layout from the kept array.
  const pipeline_layout_param* kept =
      mods::shader::KeepAlive({params, std::vector<std::vector<api::descriptor_range>>(2)});
  const pipeline_layout layout = InitLayout(device, static_cast<uint32_t>(params.size()), kept);
  EXPECT_EQ(RecordOf(layout), (Recorded{layout.handle, 1, 0xFFFFFFFF, 11}));
  EXPECT_THAT(HandlerLines(),
              ElementsAre(::testing::Field(&LoggedLine::text,
                                           ::testing::HasSubstr(", injection offset: 11 )"))));
}

TEST_F(LayoutRecords, ALayoutThePlanningLeftAloneKeepsItsDefaults) {
  State().options.layout_filter = starbolt::IsReplacedPassLayout;
  FakeDevice& device = Device(device_api::d3d12);
  const pipeline_layout layout =
      CreateLayout(device, {Table({&kGameRanges[0], 1}), Table({&kGameRanges[1], 1})});
  EXPECT_EQ(RecordOf(layout), (Recorded{0, -1, 0xFFFFFFFF, 0}));
  EXPECT_THAT(HandlerLines(),
              ElementsAre(LoggedLine{2, kOrigin + std::string("Params not created for: ") +
                                            HandleText(layout.handle) +
                                            ": the layout filter turned it down)"}));
}

// The host failed to create the layout it was handed an extended array for, so no init event
// took that array over; the next layout on the thread, which the planning left alone, must not.
TEST_F(LayoutRecords, AnArrayLeftByAFailedCreationBelongsToNoLaterLayout) {
  FakeDevice& device = Device(device_api::d3d12);
  std::vector<pipeline_layout_param> failed = GameRootSignature();
  uint32_t count = static_cast<uint32_t>(failed.size());
  pipeline_layout_param* planned = failed.data();
  ASSERT_TRUE(mods::shader::OnCreatePipelineLayout(&device, count, planned));
  // The game's own root constants in the injection space, created as the game asked.
  const pipeline_layout later = CreateLayout(device, {Constants(20, 4, 50)}, false);
  EXPECT_EQ(RecordOf(later), (Recorded{0, -1, 0xFFFFFFFF, 0}));
  EXPECT_THAT(HandlerLines(),
              ElementsAre(LoggedLine{2, kOrigin + std::string("Params not created for: ") +
                                            HandleText(later.handle) + ")"}));
  // A layout planned after it still takes its own array.
  const pipeline_layout extended = CreateLayout(device, GameRootSignature());
  EXPECT_EQ(RecordOf(extended), (Recorded{extended.handle, 4, 13, 0}));
  EXPECT_TRUE(mods::shader::TakeKeptLayout(planned).has_value());
}

struct D3D11Case {
  const char* name;
  uint32_t expected_register;
  const api::descriptor_range* game_buffers;
  std::vector<std::string> warnings;  // after the prefix, before " )"
};

class D3D11Layouts : public LayoutRecords, public ::testing::WithParamInterface<D3D11Case> {};

TEST_P(D3D11Layouts, GetALayoutOfTheirOwnAtTheChosenRegister) {
  State().options.expected_cbuffer_index = GetParam().expected_register;
  FakeDevice& device = Device(device_api::d3d11);
  // The handler on its own: what it does with the layout as the host created it.
  const pipeline_layout layout = CreateLayout(device, {Table({GetParam().game_buffers, 1})}, false);
  ASSERT_EQ(device.created_layouts.size(), 1u);
  ASSERT_EQ(device.created_layouts[0].size(), 1u);
  EXPECT_TRUE(SameParam(device.created_layouts[0][0], Constants(13, 1)))
      << Describe(device.created_layouts[0][0]);
  const uint64_t created = layout.handle == 0 ? 0 : RecordOf(layout).injection_layout;
  EXPECT_EQ(RecordOf(layout), (Recorded{created, 0, 13, 0}));
  std::vector<LoggedLine> expected;
  for (const std::string& warning : GetParam().warnings) {
    expected.push_back({2, kOrigin + warning + HandleText(layout.handle) + ": 13 )"});
  }
  expected.push_back(
      {3, kOrigin + std::string("Creating D3D11 Layout ") + HandleText(created) + ": 1 )"});
  expected.push_back({3, kOrigin + HandleText(layout.handle) +
                             ", injection index: 0, descriptor injection index: -1, descriptor "
                             "injection count: 0, injection layout: " +
                             HandleText(created) + ", cbvIndex:13 )"});
  EXPECT_EQ(HandlerLines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Registers, D3D11Layouts,
                         ::testing::Values(D3D11Case{"ExpectedRegisterIsForced",
                                                     13,
                                                     kTwoConstantBuffers,
                                                     {"Forcing cbuffer index "}},
                                           D3D11Case{"FourteenthRegisterBecomesTheLastSlot",
                                                     mods::shader::kNoRegister,
                                                     kFourteenConstantBuffers,
                                                     {"Using last slot for buffer injection "}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Clone mode leaves the game's layout as the host created it and creates an extended copy: the
// game's parameters, then the block at b13 in space 50. Replacement programs run with the copy;
// a copy the host refuses is reported at error level and leaves no injection layout.
TEST_F(LayoutRecords, CloneModeCreatesAnExtendedCopyOfTheGamesRootSignature) {
  State().options.clone_layouts = true;
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "created");
    FakeDevice& device = Device(device_api::d3d12);
    device.fail_layout_creation = refused;
    const std::vector<pipeline_layout_param> game = GameRootSignature();
    const pipeline_layout layout = CreateLayout(device, game, false);
    ASSERT_EQ(device.created_layouts.size(), 1u);
    const std::vector<pipeline_layout_param>& copy = device.created_layouts[0];
    ASSERT_EQ(copy.size(), game.size() + 1);
    for (size_t i = 0; i < game.size(); ++i) {
      EXPECT_TRUE(SameParam(copy[i], game[i])) << i << ": " << Describe(copy[i]);
    }
    const pipeline_layout_param& block = copy.back();
    EXPECT_EQ(block.type, api::pipeline_layout_param_type::push_constants) << Describe(block);
    EXPECT_EQ(block.push_constants.dx_register_index, 13u);
    EXPECT_EQ(block.push_constants.dx_register_space, 50u);
    EXPECT_EQ(block.push_constants.count, kSlots);
    const uint64_t created = refused ? 0 : RecordOf(layout).injection_layout;
    EXPECT_NE(created, layout.handle);
    EXPECT_EQ(RecordOf(layout), (Recorded{created, 4, 13, 0}));
    const std::vector<LoggedLine> lines = HandlerLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], (LoggedLine{4, kOrigin + std::string("Cloning D3D12/Vulkan Layout ") +
                                           HandleText(layout.handle) + ")"}));
    EXPECT_EQ(lines[1].level, refused ? 1 : 3);
    EXPECT_TRUE(lines[1].text.ends_with(refused ? ": FAILED)" : ": OK)")) << lines[1].text;
  }
}

// D3D9 has no root signature: every layout gets a layout of its own holding the whole block as
// constants from register 0, whatever the game's layout holds; a layout the host refuses leaves
// no injection layout but still names index 0.
TEST_F(LayoutRecords, D3D9LayoutsGetALayoutOfTheWholeBlockFromRegisterZero) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "refused" : "created");
    FakeDevice& device = Device(device_api::d3d9);
    device.fail_layout_creation = refused;
    const pipeline_layout layout =
        CreateLayout(device, {Constants(0, 8), Table({kTwoConstantBuffers, 1})}, false);
    ASSERT_EQ(device.created_layouts.size(), 1u);
    ASSERT_EQ(device.created_layouts[0].size(), 1u);
    EXPECT_TRUE(SameParam(device.created_layouts[0][0], Constants(0, kSlots)))
        << Describe(device.created_layouts[0][0]);
    const uint64_t created = refused ? 0 : RecordOf(layout).injection_layout;
    EXPECT_EQ(RecordOf(layout), (Recorded{created, 0, 0xFFFFFFFF, 0}));
    EXPECT_EQ(created == 0, refused);
    EXPECT_THAT(
        HandlerLines(),
        ElementsAre(LoggedLine{3, kOrigin + std::string("Creating D3D9 Injection Layout ") +
                                      HandleText(created) + (refused ? ": 0 )" : ": 1 )")},
                    LoggedLine{3, kOrigin + HandleText(layout.handle) +
                                      ", injection index: 0, descriptor injection index: -1, "
                                      "descriptor injection count: 0, injection layout: " +
                                      HandleText(created) + ", cbvIndex:4294967295 )"}));
  }
}

TEST_F(LayoutRecords, DestroyingReleasesTheArraysOnlyOnTheCreatingThread) {
  FakeDevice& device = Device(device_api::d3d12);
  const pipeline_layout here = CreateLayout(device, GameRootSignature());
  const pipeline_layout elsewhere = CreateLayout(device, GameRootSignature());
  LogHost::Instance().Clear();
  std::thread([&] { mods::shader::OnDestroyPipelineLayout(&device, elsewhere); }).join();
  EXPECT_THAT(HandlerLines(), IsEmpty());
  mods::shader::OnDestroyPipelineLayout(&device, here);
  mods::shader::OnDestroyPipelineLayout(&device, here);
  EXPECT_THAT(HandlerLines(), ElementsAre(LoggedLine{3, "mods::shader::OnDestroyPipelineLayout(" +
                                                            HandleText(here.handle) + ")"}));
}

}  // namespace
}  // namespace luxara::testing
