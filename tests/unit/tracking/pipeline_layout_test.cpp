// The layout tracker: deep copies whose pointers never reach into the game's memory, the
// injection fields kept across re-initialisation, and the logged misses of the lookups.
#include "utils/pipeline_layout.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/tracking/fakes.h"
#include "tests/unit/tracking/tracking_host.h"
#include "utils/use_reason.h"

namespace luxara::utils::pipeline_layout {
namespace {

using reshade::api::descriptor_range;
using reshade::api::descriptor_range_with_static_samplers;
using reshade::api::pipeline_layout_param;
using reshade::api::pipeline_layout_param_type;
using reshade::api::sampler_desc;
using testing::FreshHandle;
using testing::TrackingHost;

class PipelineLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Use(utils::kAttach);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use Store()
    // without checking it again.
    ASSERT_NE(Store(), nullptr);
  }
  void TearDown() override { Use(utils::kDetach); }
};

// The result points at the caller's ranges without copying them, so that array must live until the
// layout has been initialised.
pipeline_layout_param Table(uint32_t count, const descriptor_range* ranges) {
  pipeline_layout_param param{};
  param.type = pipeline_layout_param_type::descriptor_table;
  param.descriptor_table = {count, ranges};
  return param;
}

// Register 13 in space 50 is fixed; the tests tell such parameters apart by their count alone.
pipeline_layout_param Constants(uint32_t count) {
  pipeline_layout_param param{};
  param.type = pipeline_layout_param_type::push_constants;
  param.push_constants = {0, 13, 50, count, reshade::api::shader_stage::all};
  return param;
}

TEST_F(PipelineLayoutTest, CopiesTablesAndRedirectsTheirPointers) {
  std::vector<descriptor_range> ranges = {
      {0, 0, 0, 128, reshade::api::shader_stage::all, 1,
       reshade::api::descriptor_type::texture_shader_resource_view},
      {0, 0, 0, 16, reshade::api::shader_stage::all, 1, reshade::api::descriptor_type::sampler}};
  std::vector<pipeline_layout_param> params = {Table(2, ranges.data()), Constants(21)};
  const reshade::api::pipeline_layout layout{FreshHandle()};
  OnInitPipelineLayout(nullptr, 2, params.data(), layout);
  // The game's memory is gone after the call.
  ranges.assign(2, descriptor_range{});
  // Assigning the same number of elements overwrites the vectors' storage in place. A tracker that
  // had kept the caller's pointers would now read a count of 0 below instead of 128.
  params.assign(2, pipeline_layout_param{});

  const PipelineLayoutData* data = GetPipelineLayout(layout);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->params.size(), 2u);
  // Comparing addresses shows that the copied parameter was redirected to the record's own ranges;
  // equal contents alone would not prove it.
  EXPECT_EQ(data->params[0].descriptor_table.ranges, data->ranges[0].data());
  EXPECT_EQ(data->params[0].descriptor_table.ranges[0].count, 128u);
  EXPECT_EQ(data->params[0].descriptor_table.ranges[1].type,
            reshade::api::descriptor_type::sampler);
  EXPECT_EQ(data->params[1].push_constants.count, 21u);
  EXPECT_EQ(data->layout, layout);
  // With nothing injected, the signed index is -1 and the unsigned one has all its bits set.
  EXPECT_EQ(data->injection_index, -1);
  EXPECT_EQ(data->cbv_index, 0xFFFFFFFFu);
  OnDestroyPipelineLayout(nullptr, layout);
}

// The samplers of one table are gathered into a single vector, and each copied range is pointed at
// its own part of it. The three ranges cover a plain count, an unbounded count and a range that
// follows the skipped one.
TEST_F(PipelineLayoutTest, CopiesStaticSamplersOfEveryRangeThatHasThem) {
  sampler_desc first[2] = {};
  first[0].filter = 1;
  first[1].filter = 2;
  sampler_desc second[1] = {};
  second[0].filter = 3;
  descriptor_range_with_static_samplers ranges[3] = {};
  ranges[0].count = 2;
  ranges[0].static_samplers = first;
  // The count is also the number of samplers to copy, so taking it literally would read about four
  // billion entries from an array of one.
  ranges[1].count = 0xFFFFFFFF;  // unbounded: contributes nothing
  ranges[1].static_samplers = second;
  ranges[2].count = 1;
  ranges[2].static_samplers = second;
  pipeline_layout_param param{};
  param.type = pipeline_layout_param_type::descriptor_table_with_static_samplers;
  param.descriptor_table_with_static_samplers = {3, ranges};
  const reshade::api::pipeline_layout layout{FreshHandle()};
  OnInitPipelineLayout(nullptr, 1, &param, layout);

  const PipelineLayoutData* data = GetPipelineLayout(layout);
  ASSERT_NE(data, nullptr);
  // Two samplers from the first range, none from the unbounded one and one from the last.
  ASSERT_EQ(data->static_samplers[0].size(), 3u);
  const auto* copied = data->params[0].descriptor_table_with_static_samplers.ranges;
  EXPECT_EQ(copied, data->ranges_with_samplers[0].data());
  EXPECT_EQ(copied[0].static_samplers, data->static_samplers[0].data());
  EXPECT_EQ(copied[0].static_samplers[1].filter, 2u);
  EXPECT_EQ(copied[1].static_samplers, second);  // untouched: it contributed nothing
  // The last range starts at offset 2, right behind the first range's two samplers, because the
  // skipped range takes up no room.
  EXPECT_EQ(copied[2].static_samplers, data->static_samplers[0].data() + 2);
  EXPECT_EQ(copied[2].static_samplers[0].filter, 3u);
  OnDestroyPipelineLayout(nullptr, layout);
}

TEST_F(PipelineLayoutTest, LayoutOfHandleZeroIsNotTracked) {
  const pipeline_layout_param param = Constants(4);
  // The size is compared with its earlier value, so the test does not depend on the store being
  // empty.
  const size_t before = Store()->layouts.Size();
  OnInitPipelineLayout(nullptr, 1, &param, {0});
  EXPECT_EQ(Store()->layouts.Size(), before);
}

TEST_F(PipelineLayoutTest, ReinitialisingKeepsTheInjectionFields) {
  const reshade::api::pipeline_layout layout{FreshHandle()};
  const pipeline_layout_param first = Constants(4);
  OnInitPipelineLayout(nullptr, 1, &first, layout);
  // The update hands the stored record to the callback for writing and returns true because the
  // layout was found.
  EXPECT_TRUE(UpdatePipelineLayoutData(layout, [](PipelineLayoutData& data) {
    data.injection_index = 1;
    data.cbv_index = 13;
    data.injection_layout = {0x55};
    data.descriptor_push_locations[{6, 13, 50}] = {1, 0};
  }));
  // The second initialisation has two parameters where the first had one, so a record left as it
  // was would fail the size check, and one rebuilt from scratch would lose the injection fields.
  const pipeline_layout_param again[2] = {Constants(8), Constants(21)};
  OnInitPipelineLayout(nullptr, 2, again, layout);

  const PipelineLayoutData* data = GetPipelineLayout(layout);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->params.size(), 2u);
  EXPECT_EQ(data->params[1].push_constants.count, 21u);
  EXPECT_EQ(data->injection_index, 1);
  EXPECT_EQ(data->cbv_index, 13u);
  EXPECT_EQ(data->injection_layout.handle, 0x55u);
  EXPECT_EQ(data->descriptor_push_locations.size(), 1u);
  OnDestroyPipelineLayout(nullptr, layout);
  // Destruction removes the whole record, including the fields that a repeated initialisation
  // keeps.
  EXPECT_EQ(Store()->layouts.Contains(layout.handle), false);
}

TEST_F(PipelineLayoutTest, MissesAreLoggedAsErrors) {
  // The host object is a single instance shared between tests, so messages from earlier ones are
  // cleared first.
  TrackingHost::Instance().ClearLog();
  EXPECT_EQ(GetPipelineLayout({0xabc}), nullptr);
  // A miss must return false without running the callback; the FAIL inside it catches a call on a
  // made-up record.
  EXPECT_FALSE(UpdatePipelineLayoutData({0xabc}, [](PipelineLayoutData&) { FAIL(); }));
  // The message names the lookup that missed and pads the handle to sixteen hex digits, so 0xabc
  // is searched for in that full form.
  EXPECT_TRUE(TrackingHost::Instance().Logged(
      1,
      "utils::pipeline_layout::GetPipelineLayout(Pipeline layout not found: 0x0000000000000abc)"));
  EXPECT_TRUE(TrackingHost::Instance().Logged(
      1,
      "utils::pipeline_layout::UpdatePipelineLayoutData(Pipeline layout not found: "
      "0x0000000000000abc)"));
}

}  // namespace
}  // namespace luxara::utils::pipeline_layout
