#include "mods/layout_keep_alive.h"

#include <unordered_map>
#include <utility>

namespace luxara::mods::shader {

namespace {

thread_local std::vector<std::vector<reshade::api::pipeline_layout_param>> kept_params;
thread_local std::vector<std::vector<std::vector<reshade::api::descriptor_range>>> kept_ranges;
thread_local std::unordered_map<uint64_t, PlannedLayout> adopted;

}  // namespace

reshade::api::pipeline_layout_param* KeepAlive(PlannedLayout layout) {
  // Moving a vector keeps its elements where they are, so the pointers into them stay valid.
  kept_params.push_back(std::move(layout.params));
  kept_ranges.push_back(std::move(layout.ranges));
  return kept_params.back().data();
}

bool HasKeptLayouts() {
  return !kept_params.empty();
}

std::optional<PlannedLayout> TakeNewestKeptLayout() {
  if (kept_params.empty()) {
    return std::nullopt;
  }
  PlannedLayout newest{std::move(kept_params.back()), std::move(kept_ranges.back())};
  kept_params.pop_back();
  kept_ranges.pop_back();
  return newest;
}

void AdoptLayout(uint64_t layout, PlannedLayout planned) {
  adopted.insert_or_assign(layout, std::move(planned));
}

bool ReleaseAdoptedLayout(uint64_t layout) {
  return adopted.erase(layout) != 0;
}

}  // namespace luxara::mods::shader
