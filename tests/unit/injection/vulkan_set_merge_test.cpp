// Merging an extra descriptor set into the game's set of the same number.
#include "mods/vulkan_set_merge.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/injection/layout_params.h"

namespace luxara::testing {
namespace {

using api::descriptor_type;
using mods::shader::SetMergeResult;

// Defaults to a single descriptor visible to all stages. Visibility is assigned afterwards because
// it is not among the arguments given to Range.
api::descriptor_range At(uint32_t binding, descriptor_type type, uint32_t count = 1,
                         api::shader_stage visibility = api::shader_stage::all) {
  api::descriptor_range range = Range(type, binding, count, 0, binding);
  range.visibility = visibility;
  return range;
}

struct MergeCase {
  const char* name;
  std::vector<api::descriptor_range> game;
  std::vector<api::descriptor_range> extra;
  SetMergeResult result;
  // Stays empty for the refused and failed cases, where it is not compared.
  std::vector<api::descriptor_range> merged;  // when merged
};

// The two stages are separate bits; together they make the 0x30 expected of the widened range.
constexpr auto kPixel = api::shader_stage::pixel;
constexpr auto kCompute = api::shader_stage::compute;

TEST(VulkanSetMerge, AddsSharesOrRefusesEachExtraBinding) {
  // A game range at binding 0 with 8 descriptors covers bindings 0 to 7. Extra binding 5 therefore
  // falls inside it and adds no range, while binding 3 collides because its type differs. In the
  // last case binding 2 is free, yet the count of 2 alone makes the merge fail.
  const MergeCase cases[] = {
      {"a free binding is added in binding order",
       {At(0, descriptor_type::sampler), At(4, descriptor_type::constant_buffer)},
       {At(2, descriptor_type::texture_shader_resource_view)},
       SetMergeResult::kMerged,
       {At(0, descriptor_type::sampler), At(2, descriptor_type::texture_shader_resource_view),
        At(4, descriptor_type::constant_buffer)}},
      {"a binding inside a game range of the same type widens its visibility",
       {At(0, descriptor_type::texture_shader_resource_view, 8, kPixel)},
       {At(5, descriptor_type::texture_shader_resource_view, 1, kCompute)},
       SetMergeResult::kMerged,
       {At(0, descriptor_type::texture_shader_resource_view, 8,
           static_cast<api::shader_stage>(0x30))}},
      {"a binding the game gives another type keeps the game's set",
       {At(0, descriptor_type::texture_shader_resource_view, 8)},
       {At(3, descriptor_type::constant_buffer)},
       SetMergeResult::kKeptGameRanges,
       {}},
      {"an extra range of several descriptors cannot be merged",
       {At(0, descriptor_type::sampler)},
       {At(2, descriptor_type::texture_shader_resource_view, 2)},
       SetMergeResult::kFailed,
       {}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, so ranges from an earlier merge cannot leak into the comparison.
    std::vector<api::descriptor_range> merged;
    // A wrong result ends the whole test here, so later cases do not run.
    ASSERT_EQ(mods::shader::MergeDescriptorSet(c.game, c.extra, merged), c.result);
    if (c.result != SetMergeResult::kMerged) {
      continue;
    }
    // Must hold before the loop, which indexes both lists by the size of the first.
    ASSERT_EQ(merged.size(), c.merged.size());
    for (size_t i = 0; i < merged.size(); ++i) {
      // Compared position by position, so the order counts: a sampler at 0, the added texture at
      // 2, then the constant buffer at 4.
      EXPECT_TRUE(SameRange(merged[i], c.merged[i])) << "range " << i;
    }
  }
}

}  // namespace
}  // namespace luxara::testing
