/*
 * Works on a copy of the game's ranges and moves it into `merged` only on success, so the other
 * two results leave `merged` untouched. An extra range either widens the visibility of the game
 * range that covers its binding or is appended.
 */
#include "mods/vulkan_set_merge.h"

#include <algorithm>
#include <cstdint>

namespace luxara::mods::shader {

namespace {

using reshade::api::descriptor_range;

bool Covers(const descriptor_range& range, uint32_t binding) {
  // Binding 3 with count 4 and array_size 1 covers 3 to 6; with array_size 4 it covers only 3. The
  // 64-bit sum keeps a count of 0xFFFFFFFF from wrapping.
  const int64_t last = int64_t{range.binding} + range.count - range.array_size;
  return range.binding <= binding && int64_t{binding} <= last;
}

// Only the game's own ranges (the first `game_count`) can already hold a binding.
descriptor_range* FindCovering(std::vector<descriptor_range>& ranges, size_t game_count,
                               uint32_t binding) {
  for (size_t i = 0; i < game_count; ++i) {
    if (Covers(ranges[i], binding)) {
      return &ranges[i];
    }
  }
  return nullptr;
}

}  // namespace

SetMergeResult MergeDescriptorSet(std::span<const descriptor_range> game,
                                  std::span<const descriptor_range> extra,
                                  std::vector<descriptor_range>& merged) {
  std::vector<descriptor_range> ranges(game.begin(), game.end());
  const size_t game_count = ranges.size();
  for (const descriptor_range& addition : extra) {
    if (addition.count != 1 || addition.array_size != 1) {
      return SetMergeResult::kFailed;
    }
    descriptor_range* covering = FindCovering(ranges, game_count, addition.binding);
    if (covering == nullptr) {
      ranges.push_back(addition);
      continue;
    }
    // One type clash gives up the whole set, including additions already merged into the copy.
    if (covering->type != addition.type) {
      return SetMergeResult::kKeptGameRanges;
    }
    covering->visibility = static_cast<reshade::api::shader_stage>(
        static_cast<uint32_t>(covering->visibility) | static_cast<uint32_t>(addition.visibility));
  }
  std::stable_sort(
      ranges.begin(), ranges.end(),
      [](const descriptor_range& a, const descriptor_range& b) { return a.binding < b.binding; });
  merged = std::move(ranges);
  return SetMergeResult::kMerged;
}

}  // namespace luxara::mods::shader
