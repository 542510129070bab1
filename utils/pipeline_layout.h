// PipelineLayoutUtil: a record of every pipeline layout the game creates, holding a deep copy of
// its parameters and the constant-injection fields that the layout cloning fills in. The table
// is shared by every add-on of this framework in the process, through the cross-add-on registry.
#pragma once

#include <cstdint>
#include <utility>

#include "host/api.h"
#include "host/binding.h"
#include "utils/log_text.h"
#include "utils/shared_containers.h"

namespace luxara::utils::pipeline_layout {

// Where a push descriptor lands: the descriptor type, register and space it was declared with.
struct PushLocationKey {
  uint32_t type;
  uint32_t register_index;
  uint32_t space;
  bool operator==(const PushLocationKey&) const = default;
};
struct PushLocationKeyHash {
  size_t operator()(const PushLocationKey& key) const noexcept {
    return (static_cast<size_t>(key.type) * 0x9E3779B97F4A7C15ull) ^
           (static_cast<size_t>(key.register_index) << 20) ^ key.space;
  }
};
// The parameter (or set) index and binding the descriptor is pushed to.
struct PushLocation {
  uint32_t index;
  uint32_t binding;
};
using DescriptorPushLocations = SharedHashMap<PushLocationKey, PushLocation, PushLocationKeyHash>;

struct PipelineLayoutData {
  PipelineLayoutData() = default;
  PipelineLayoutData(const PipelineLayoutData&) = delete;
  PipelineLayoutData& operator=(const PipelineLayoutData&) = delete;
  PipelineLayoutData(PipelineLayoutData&&) = default;
  PipelineLayoutData& operator=(PipelineLayoutData&&) = default;

  // Every pointer inside `params` points into the vectors below, never into the game's memory.
  SharedVector<reshade::api::pipeline_layout_param> params;
  SharedVector<SharedVector<reshade::api::descriptor_range>> ranges;
  SharedVector<SharedVector<reshade::api::sampler_desc>> static_samplers;
  reshade::api::pipeline_layout layout{0};
  reshade::api::pipeline_layout injection_layout{0};
  int32_t injection_index = -1;
  uint32_t cbv_index = 0xFFFFFFFF;
  uint32_t injection_offset = 0;
  // The values of the block a push sends: fewer than the block's where only part of it fitted
  // the layout's parameter.
  uint32_t injection_count = 0;
  DescriptorPushLocations descriptor_push_locations;
  SharedVector<SharedVector<reshade::api::descriptor_range_with_static_samplers>>
      ranges_with_samplers;
};

// Replaces the parameters of `data` by a deep copy of `params`.
void CopyParameters(PipelineLayoutData& data, uint32_t count,
                    const reshade::api::pipeline_layout_param* params);

struct PipelineLayoutStore {
  ShardedMap<uint64_t, PipelineLayoutData> layouts;
};

// 1 attaches, 0 detaches; the module stays attached while any attach is not yet undone.
void Use(uint32_t reason);

// The shared store, or null while not attached or without a registry.
PipelineLayoutStore* Store();

// The record of `layout`, valid until the layout is destroyed; null (logged) when unknown.
const PipelineLayoutData* GetPipelineLayout(reshade::api::pipeline_layout layout);

void LogLayoutNotFound(const char* function, reshade::api::pipeline_layout layout);

// Runs `updater(PipelineLayoutData&)` under the record's exclusive lock; false (logged) when the
// layout is unknown.
template <class Updater>
bool UpdatePipelineLayoutData(reshade::api::pipeline_layout layout, Updater&& updater) {
  PipelineLayoutStore* store = Store();
  if (store != nullptr &&
      store->layouts.Modify(layout.handle, [&](PipelineLayoutData& data) { updater(data); })) {
    return true;
  }
  LogLayoutNotFound("UpdatePipelineLayoutData", layout);
  return false;
}

// Host event handlers.
void OnInitPipelineLayout(reshade::api::device* device, uint32_t param_count,
                          const reshade::api::pipeline_layout_param* params,
                          reshade::api::pipeline_layout layout);
void OnDestroyPipelineLayout(reshade::api::device* device, reshade::api::pipeline_layout layout);

}  // namespace luxara::utils::pipeline_layout
