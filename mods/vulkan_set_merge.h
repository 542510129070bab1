// On Vulkan a replacement program's extra descriptors must live in the game's own descriptor
// sets: each extra set is merged into the game's set of the same number.
#pragma once

#include <span>
#include <vector>

#include "host/api.h"

namespace luxara::mods::shader {

enum class SetMergeResult {
  kMerged,          // `merged` holds the game's ranges with the extra ones, sorted by binding
  kKeptGameRanges,  // an extra binding is taken by another descriptor type: the set stays as is
  kFailed,          // an extra range is not a single descriptor
};

SetMergeResult MergeDescriptorSet(std::span<const reshade::api::descriptor_range> game,
                                  std::span<const reshade::api::descriptor_range> extra,
                                  std::vector<reshade::api::descriptor_range>& merged);

}  // namespace luxara::mods::shader
