/*
 * Holds planned parameter arrays in lists private to the calling thread, so the code takes no lock
 * of its own. KeepAlive parks a layout, one of the two functions for kept layouts takes it out
 * again, and AdoptLayout files it under the host's handle until ReleaseAdoptedLayout or a newer
 * layout with that handle frees it.
 */
#include "mods/layout_keep_alive.h"

#include <cstddef>
#include <unordered_map>
#include <utility>

#include "utils/thread_objects.h"

namespace luxara::mods::shader {

namespace {

struct ThreadLayouts {
  // Parallel to kept_ranges: index i in both belongs to one layout, so entries are added and
  // erased in pairs.
  std::vector<std::vector<reshade::api::pipeline_layout_param>> kept_params;
  std::vector<std::vector<std::vector<reshade::api::descriptor_range>>> kept_ranges;
  std::unordered_map<uint64_t, PlannedLayout> adopted;
  std::string left_alone_reason;
};

utils::ThreadObjects<ThreadLayouts> thread_layouts;
thread_local ThreadLayouts* this_thread_layouts = nullptr;

ThreadLayouts& Mine() {
  return thread_layouts.For(this_thread_layouts);
}

}  // namespace

reshade::api::pipeline_layout_param* KeepAlive(PlannedLayout layout) {
  // Moving a vector keeps its elements where they are, so the pointers into them stay valid.
  Mine().kept_params.push_back(std::move(layout.params));
  Mine().kept_ranges.push_back(std::move(layout.ranges));
  return Mine().kept_params.back().data();
}

bool HasKeptLayouts() {
  return !Mine().kept_params.empty();
}

std::optional<PlannedLayout> TakeKeptLayout(const reshade::api::pipeline_layout_param* params) {
  ThreadLayouts& mine = Mine();
  // Runs from the newest entry back; the countdown sits in the condition so that the unsigned i
  // ends the loop at 0.
  for (size_t i = mine.kept_params.size(); i-- > 0;) {
    if (mine.kept_params[i].data() == params) {
      PlannedLayout kept{std::move(mine.kept_params[i]), std::move(mine.kept_ranges[i])};
      mine.kept_params.erase(mine.kept_params.begin() + static_cast<std::ptrdiff_t>(i));
      mine.kept_ranges.erase(mine.kept_ranges.begin() + static_cast<std::ptrdiff_t>(i));
      return kept;
    }
  }
  return std::nullopt;
}

std::optional<PlannedLayout> TakeNewestKeptLayout() {
  if (Mine().kept_params.empty()) {
    return std::nullopt;
  }
  // Matches at the first step, because the search starts at the back.
  return TakeKeptLayout(Mine().kept_params.back().data());
}

void AdoptLayout(uint64_t layout, PlannedLayout planned) {
  Mine().adopted.insert_or_assign(layout, std::move(planned));
}

void NoteLayoutLeftAlone(std::string reason) {
  Mine().left_alone_reason = std::move(reason);
}

std::string TakeLayoutLeftAloneReason() {
  return std::exchange(Mine().left_alone_reason, {});
}

bool ReleaseAdoptedLayout(uint64_t layout) {
  return Mine().adopted.erase(layout) != 0;
}

}  // namespace luxara::mods::shader
