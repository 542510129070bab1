// What the init_pipeline_layout handler records for a layout the host created: where the block
// is pushed, through which layout, and every line it writes on the way.
#include "mods/layout_records.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "addon/injection_options.h"
#include "mods/device_events.h"
#include "mods/layout_keep_alive.h"
#include "mods/layout_planning.h"
#include "mods/shader_log.h"
#include "mods/shader_options.h"
#include "mods/shader_state.h"
#include "tests/support/log_host.h"
#include "tests/unit/injection/fake_device.h"
#include "tests/unit/injection/layout_params.h"
#include "utils/pipeline_layout.h"

namespace luxara::testing {
namespace {

using api::descriptor_type;
using api::device_api;
using api::pipeline_layout;
using api::pipeline_layout_param;
using mods::shader::HandleText;
using mods::shader::ModuleOptions;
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
    ModuleOptions() = {};
    ModuleOptions().injection_slot_count = kSlots;
    ModuleOptions().injection_space = 50;
    ModuleOptions().expected_cbuffer_index = 13;
    ModuleOptions().allow_existing_push_constants = true;
    utils::pipeline_layout::Use(1);
    // Arrays other suites planned on this thread and no layout took over.
    while (mods::shader::TakeNewestKeptLayout()) {
    }
  }
  void TearDown() override {
    for (FakeDevice* device : devices_) {
      mods::shader::OnDestroyDevice(device);
    }
    utils::pipeline_layout::Use(0);
    ModuleOptions() = {};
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
    const pipeline_layout layout{next_layout_++};
    utils::pipeline_layout::OnInitPipelineLayout(&device, count, given, layout);
    LogHost::Instance().Clear();
    mods::shader::OnInitPipelineLayout(&device, count, given, layout);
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
  // The host would create exactly this array with one more block after the injected one.
  std::vector<pipeline_layout_param> created(planned, planned + count);
  created.push_back(Constants(20, 4, 50));
  const pipeline_layout layout = CreateLayout(device, created, false);
  EXPECT_EQ(RecordOf(layout), (Recorded{layout.handle, 5, 20, 0}));
}

TEST_F(LayoutRecords, AVulkanRangeHoldingTheBlockAtItsEndGetsItsOffsetPlusSeven) {
  FakeDevice& device = Device(device_api::vulkan);
  const auto compute_and_pixel = static_cast<api::shader_stage>(0x30);
  // A range of 28 values from offset 4: the block takes its last 21.
  std::vector<pipeline_layout_param> params = {Table({&kGameRanges[0], 1}),
                                               Constants(0, 28, 0, 4, compute_and_pixel)};
  mods::shader::KeepAlive({params, std::vector<std::vector<api::descriptor_range>>(2)});
  const pipeline_layout layout = CreateLayout(device, params, false);
  EXPECT_EQ(RecordOf(layout), (Recorded{layout.handle, 1, 0xFFFFFFFF, 11}));
  EXPECT_THAT(HandlerLines(),
              ElementsAre(::testing::Field(&LoggedLine::text,
                                           ::testing::HasSubstr(", injection offset: 11 )"))));
}

TEST_F(LayoutRecords, ALayoutThePlanningLeftAloneKeepsItsDefaults) {
  ModuleOptions().layout_filter = mod::IsReplacedPassLayout;
  FakeDevice& device = Device(device_api::d3d12);
  const pipeline_layout layout =
      CreateLayout(device, {Table({&kGameRanges[0], 1}), Table({&kGameRanges[1], 1})});
  EXPECT_EQ(RecordOf(layout), (Recorded{0, -1, 0xFFFFFFFF, 0}));
  EXPECT_THAT(HandlerLines(),
              ElementsAre(LoggedLine{2, kOrigin + std::string("Params not created for: ") +
                                            HandleText(layout.handle) +
                                            ": the layout filter turned it down)"}));
}

struct D3D11Case {
  const char* name;
  uint32_t expected_register;
  const api::descriptor_range* game_buffers;
  std::vector<std::string> warnings;  // after the prefix, before " )"
};

class D3D11Layouts : public LayoutRecords, public ::testing::WithParamInterface<D3D11Case> {};

TEST_P(D3D11Layouts, GetALayoutOfTheirOwnAtTheChosenRegister) {
  ModuleOptions().expected_cbuffer_index = GetParam().expected_register;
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
