// Pipeline layouts keep the meaning of a D3D12 root signature: what each parameter costs in root
// dwords, the 64-dword budget, where registers land, and which programs a layout can serve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/device/pipeline_layout.h"
#include "tests/gpu/device/device_fixture.h"

namespace luxara::tests {
namespace {

using sim::gpu::BindingOf;
using sim::gpu::RegisterClass;

// Builds lists of root parameters from the game's four tables and two small helpers, passes them
// to PipelineLayout::Create and compares what the layout reports with numbers worked out by hand.
// Create returns an optional and puts its reason for refusing into an error string, so the tests
// check has_value before they read a layout. A parameter's place in the list is the index that
// every later query uses.
api::pipeline_layout_param Constants(uint32_t count, uint32_t reg = 13, uint32_t space = 50) {
  api::pipeline_layout_param param{};
  param.type = api::pipeline_layout_param_type::push_constants;
  // The count is in 32-bit values, not bytes: 60 of them make the 240 push-constant bytes expected
  // below.
  param.push_constants = {0, reg, space, count, api::shader_stage::all};
  return param;
}

api::pipeline_layout_param RootDescriptor(api::descriptor_type type, uint32_t reg) {
  api::pipeline_layout_param param{};
  param.type = api::pipeline_layout_param_type::push_descriptors;
  param.push_descriptors = {0, reg, 0, 1, api::shader_stage::all, 1, type};
  return param;
}

TEST(RootDwordCost, TablesCostOneRootDescriptorsTwoConstantsOnePerValue) {
  const sim::game::GameRootSignature game;
  struct Case {
    const char* name;
    api::pipeline_layout_param param;
    uint32_t cost;
  };
  // A table's cost does not grow with its length, so 128 textures and 16 samplers both cost 1,
  // while 21 constants cost 21.
  const std::vector<Case> cases = {
      {"table of 128 shader resources", game.params[0], 1},
      {"table of 16 samplers", game.params[3], 1},
      {"root constant buffer", RootDescriptor(api::descriptor_type::constant_buffer, 3), 2},
      {"21 root constants", Constants(21), 21},
      {"one root constant", Constants(1), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sim::RootDwordCost(c.param), c.cost) << c.name;
  }
}

TEST(PipelineLayout, SixtyFourDwordsFitAndSixtyFiveDoNot) {
  const sim::game::GameRootSignature game;
  // The game's four tables (4) and 60 or 61 root constants.
  for (const uint32_t constants : {60u, 61u}) {
    // The four tables cost 1 dword each, so 60 constants land exactly on the limit (4 + 60 = 64)
    // and 61 are the first count to pass it.
    std::vector<api::pipeline_layout_param> params(game.params.begin(), game.params.end());
    params.push_back(Constants(constants));
    std::string error;
    const auto layout = sim::PipelineLayout::Create(params, error);
    if (constants == 60) {
      ASSERT_TRUE(layout.has_value()) << error;
      EXPECT_EQ(layout->root_dwords(), 64u);
      EXPECT_EQ(layout->push_constant_bytes(), 240u);
    } else {
      EXPECT_FALSE(layout.has_value());
      EXPECT_EQ(error, "the root signature costs 65 dwords, at most 64 fit");
    }
  }
}

TEST(PipelineLayout, TablesBecomeBindingsAndConstantsOnePushRangeInParameterOrder) {
  const sim::game::GameRootSignature game;
  std::vector<api::pipeline_layout_param> params(game.params.begin(), game.params.end());
  // These become parameters 4 and 5, after the four tables. Four constants fill bytes 0 to 15, so
  // the next 21 start at byte 16 and end at 16 + 84 = 100.
  params.push_back(Constants(4, 0, 1));
  params.push_back(Constants(21));
  std::string error;
  const auto layout = sim::PipelineLayout::Create(params, error);
  ASSERT_TRUE(layout.has_value()) << error;
  EXPECT_EQ(layout->push_constant_bytes(), 100u);
  EXPECT_EQ(layout->PushConstantOffset(4), 0u);
  EXPECT_EQ(layout->PushConstantOffset(5), 16u);
  // Parameter 0 is a table and has no place in the push range, which must not be confused with
  // offset 0.
  EXPECT_FALSE(layout->PushConstantOffset(0).has_value());
  EXPECT_EQ(layout->TableSize(0), 128u);
  EXPECT_EQ(layout->TableSize(1), 14u);

  struct Case {
    uint32_t binding;
    uint32_t param;
    uint32_t offset;
  };
  for (const Case& c : std::vector<Case>{
           {BindingOf(RegisterClass::kTexture, 0), 0, 0},
           {BindingOf(RegisterClass::kTexture, 127), 0, 127},
           {BindingOf(RegisterClass::kConstantBuffer, 2), 1, 2},
           {BindingOf(RegisterClass::kUnorderedAccess, 1), 2, 1},
           {BindingOf(RegisterClass::kSampler, 3), 3, 3},
       }) {
    const auto location = layout->Locate(c.binding);
    ASSERT_TRUE(location.has_value()) << c.binding;
    EXPECT_EQ(location->param, c.param) << c.binding;
    EXPECT_EQ(location->table_offset, c.offset) << c.binding;
  }
  // Both registers are one past the end of their tables, which hold b0 to b13 and t0 to t127.
  EXPECT_FALSE(layout->Locate(BindingOf(RegisterClass::kConstantBuffer, 14)).has_value());
  EXPECT_FALSE(layout->Locate(BindingOf(RegisterClass::kTexture, 128)).has_value());
}

TEST(PipelineLayout, AProgramIsCheckedForEveryBindingAndItsRootConstants) {
  const sim::game::GameRootSignature game;
  std::string error;
  const auto tables_only = sim::PipelineLayout::Create(game.params, error);
  ASSERT_TRUE(tables_only.has_value()) << error;
  // Leaves out parameter 3, the sampler table. Of the program's three bindings only s2 then lacks
  // a home, so the message must name that one.
  const std::vector<api::pipeline_layout_param> no_samplers(game.params.begin(),
                                                            game.params.begin() + 3);
  const auto without_samplers = sim::PipelineLayout::Create(no_samplers, error);
  ASSERT_TRUE(without_samplers.has_value()) << error;

  sim::gpu::ProgramLayout program;
  program.bindings = {
      {0, BindingOf(RegisterClass::kConstantBuffer, 2), sim::gpu::DescriptorKind::kUniformBuffer},
      {0, BindingOf(RegisterClass::kSampler, 2), sim::gpu::DescriptorKind::kSampler},
      {0, BindingOf(RegisterClass::kTexture, 14), sim::gpu::DescriptorKind::kStorageBuffer}};
  // t14 is bound as a storage buffer and is still served by the texture table.
  EXPECT_EQ(tables_only->CheckProgram(program), "");
  EXPECT_EQ(without_samplers->CheckProgram(program),
            "the program reads s2 (space 0), which the layout does not provide");
  // Set after the binding checks, so that those fail on bindings alone. 84 bytes are 21 constants,
  // and this layout has tables only.
  program.push_constant_bytes = 84;
  EXPECT_EQ(tables_only->CheckProgram(program),
            "the program reads 84 bytes of root constants, the layout has 0");
}

}  // namespace
}  // namespace luxara::tests
