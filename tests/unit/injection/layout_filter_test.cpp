// The game's layout filter: only the root signature of the replaced passes is admitted.
#include <gtest/gtest.h>

#include <vector>

#include "addon/injection_options.h"
#include "mods/shader_state.h"
#include "tests/unit/injection/layout_params.h"

namespace luxara::testing {
namespace {

using api::descriptor_type;

// Each row lists a layout as plain ranges with the verdict the filter should give. The test builds
// the parameters from the row while the row is alive, since a table parameter only points at its
// ranges.
struct FilterCase {
  const char* name;
  std::vector<api::descriptor_range> ranges;  // one table per range
  bool admitted;
};

// All four start at register 0 of space 0. The admitted row uses them in this order, and each
// rejected row departs from it in one respect.
const api::descriptor_range kSrv = Range(descriptor_type::texture_shader_resource_view, 0, 128);
const api::descriptor_range kCbv = Range(descriptor_type::constant_buffer, 0, 14);
const api::descriptor_range kUav = Range(descriptor_type::texture_unordered_access_view, 0, 16);
const api::descriptor_range kSampler = Range(descriptor_type::sampler, 0, 16);

// Takes the range by value, so the shared constant stays untouched and the row gets an edited
// copy. The rows' lambdas capture nothing, which lets them convert to this plain function pointer.
api::descriptor_range Changed(api::descriptor_range range, void (*change)(api::descriptor_range&)) {
  change(range);
  return range;
}

// The result points into `ranges`, so the vector passed in must outlive it; a temporary would
// leave the tables dangling.
std::vector<api::pipeline_layout_param> OneTablePerRange(
    const std::vector<api::descriptor_range>& ranges) {
  std::vector<api::pipeline_layout_param> params;
  // The loop variable has to be a reference: the address of a copy would be dead after each pass.
  for (const api::descriptor_range& range : ranges) {
    params.push_back(Table({&range, 1}));
  }
  return params;
}

TEST(GameLayoutFilter, AdmitsOnlyTheReplacedPassesRootSignature) {
  const FilterCase cases[] = {
      {"the game's four tables", {kSrv, kCbv, kUav, kSampler}, true},
      {"three tables", {kSrv, kCbv, kUav}, false},
      {"a fifth table", {kSrv, kCbv, kUav, kSampler, kSampler}, false},
      {"tables out of order", {kCbv, kSrv, kUav, kSampler}, false},
      {"127 views", {Changed(kSrv, [](auto& r) { r.count = 127; }), kCbv, kUav, kSampler}, false},
      {"views from t1",
       {Changed(kSrv, [](auto& r) { r.dx_register_index = 1; }), kCbv, kUav, kSampler},
       false},
      {"samplers in space 1",
       {kSrv, kCbv, kUav, Changed(kSampler, [](auto& r) { r.dx_register_space = 1; })},
       false},
      {"buffer views instead of textures",
       {Changed(kSrv, [](auto& r) { r.type = descriptor_type::buffer_shader_resource_view; }), kCbv,
        kUav, kSampler},
       false},
  };
  for (const FilterCase& c : cases) {
    const auto params = OneTablePerRange(c.ranges);
    // No device is passed, so the verdict rests on the parameters alone.
    EXPECT_EQ(starbolt::IsReplacedPassLayout(nullptr, params), c.admitted) << c.name;
  }
}

// The game's ranges, alive for as long as the tables pointing at them.
const std::vector<api::descriptor_range> kGameRanges = {kSrv, kCbv, kUav, kSampler};

// Both halves start from the admitted layout and swap a single parameter, so a rejection can only
// come from that one.
TEST(GameLayoutFilter, RejectsTablesOfTwoRangesAndOtherParameterTypes) {
  const api::descriptor_range two[] = {kSrv, kSrv};
  std::vector<api::pipeline_layout_param> params = OneTablePerRange(kGameRanges);
  params[0] = Table(two);
  EXPECT_FALSE(starbolt::IsReplacedPassLayout(nullptr, params));
  params = OneTablePerRange(kGameRanges);
  // This carries the very range the admitted table has at index 1, so only the parameter type
  // differs.
  params[1] = PushDescriptor(kCbv);
  EXPECT_FALSE(starbolt::IsReplacedPassLayout(nullptr, params));
}

TEST(InjectionOptions, PlaceTheBlockAtB13InTheProgramsSpaceForTheGamesLayouts) {
  mods::shader::State().options = {};
  mods::shader::State().options = starbolt::InjectionOptions();
  const mods::shader::Options& options = mods::shader::State().options;
  // The space the programs declare (generated/injection_register.h): 50 with DXC, 31 with Mesa.
  EXPECT_EQ(options.injection_space, static_cast<uint32_t>(LUXARA_INJECTION_SPACE));
  EXPECT_EQ(options.expected_cbuffer_index, 13u);
  EXPECT_TRUE(options.allow_existing_push_constants);
  // Its programs read the whole block: a layout with room for part of it is left alone.
  EXPECT_FALSE(options.allow_partial_injection);
  // Stops here if the filter is unset, because it is called just below.
  ASSERT_TRUE(options.layout_filter);
  const auto game = OneTablePerRange(kGameRanges);
  EXPECT_TRUE(options.layout_filter(nullptr, game));
  // The rest keep their defaults.
  EXPECT_EQ(options.injection_slot_count, 0u);
  EXPECT_FALSE(options.d3d12_use_constant_buffer);
  EXPECT_EQ(options.vulkan_push_constant_alignment, 4u);
  // 0x30 is the compute and pixel stages together.
  EXPECT_EQ(static_cast<uint32_t>(options.vulkan_push_constant_stages), 0x30u);
  EXPECT_FALSE(options.clone_layouts);
  EXPECT_FALSE(options.init_layout_filter);
  // The state outlives the test, so defaults are put back for whatever runs next.
  mods::shader::State().options = {};
}

}  // namespace
}  // namespace luxara::testing
