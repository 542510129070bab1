/*
 * Keeps a table of pipeline layouts by handle, which the host's init event fills and its destroy
 * event empties. The init handler deep-copies the parameters into the record, so a reader never
 * depends on how long the caller's arrays live. The handlers take the table straight from the
 * registry, while other callers go through Store, which answers null until Use has attached. Use
 * counts attaches: the first enrols in the registry and asks for the two events, the last detach
 * withdraws.
 */
#include "utils/pipeline_layout.h"

#include "host/guard.h"
#include "utils/cross_addon.h"
#include "utils/use_reason.h"

namespace luxara::utils::pipeline_layout {
namespace {

using reshade::api::addon_event;
using reshade::api::descriptor_range;
using reshade::api::descriptor_range_with_static_samplers;
using reshade::api::pipeline_layout_param;
using reshade::api::pipeline_layout_param_type;
using reshade::api::sampler_desc;

constexpr reshade::api::guid kGuid{
    0x080A74F2, 0x9A2A, 0x4AF6, {0xBB, 0x2A, 0x8D, 0x08, 0x3E, 0x0A, 0x35, 0x4D}};

// A function-local static is built at the first call, so no other global's initialisation order
// matters.
cross_addon::Utility<PipelineLayoutStore>& Registry() {
  static cross_addon::Utility<PipelineLayoutStore> registry(kGuid);
  return registry;
}

uint32_t use_count = 0;

// The record's parameter still holds the caller's range pointer on entry. The ranges are copied
// into the slot of the same index, then the pointer is turned to that slot.
void CopyTable(PipelineLayoutData& data, size_t index) {
  pipeline_layout_param& param = data.params[index];
  const descriptor_range* source = param.descriptor_table.ranges;
  // A null pointer counts as an empty table whatever its count says, so assign gets an empty span.
  const uint32_t count = source != nullptr ? param.descriptor_table.count : 0;
  data.ranges[index].assign(source, source + count);
  param.descriptor_table.ranges = data.ranges[index].data();
}

// Copies the ranges of a parameter with static samplers, and all their samplers one after the
// other; a range without samplers (null, or a count of ~0) contributes none.
void CopyTableWithSamplers(PipelineLayoutData& data, size_t index) {
  pipeline_layout_param& param = data.params[index];
  const descriptor_range_with_static_samplers* source =
      param.descriptor_table_with_static_samplers.ranges;
  const uint32_t count = source != nullptr ? param.descriptor_table_with_static_samplers.count : 0;
  auto& ranges = data.ranges_with_samplers[index];
  ranges.assign(source, source + count);
  auto contributes = [](const descriptor_range_with_static_samplers& range) {
    return range.static_samplers != nullptr && range.count != 0xFFFFFFFF;
  };
  // The samplers are counted before any is copied, because the reserve below needs the full
  // number. Ranges with 2 and 3 samplers give 5, and their samplers then start at 0 and 2.
  size_t total = 0;
  for (const auto& range : ranges) {
    total += contributes(range) ? range.count : 0;
  }
  auto& samplers = data.static_samplers[index];
  samplers.clear();
  // Without this reserve a later insert could reallocate the vector and leave the pointers already
  // stored in earlier ranges dangling.
  samplers.reserve(total);
  for (auto& range : ranges) {
    if (!contributes(range)) {
      continue;
    }
    const size_t first = samplers.size();
    samplers.insert(samplers.end(), range.static_samplers, range.static_samplers + range.count);
    range.static_samplers = samplers.data() + first;
  }
  param.descriptor_table_with_static_samplers.ranges = ranges.data();
}

}  // namespace

void CopyParameters(PipelineLayoutData& data, uint32_t count, const pipeline_layout_param* params) {
  data.params.assign(params, params + (params != nullptr ? count : 0));
  const size_t size = data.params.size();
  // Clearing before resizing gives each parameter an empty slot when a record is filled again. The
  // outer vectors get their final size before CopyTable takes pointers into the inner ones.
  data.ranges.clear();
  data.ranges.resize(size);
  data.static_samplers.clear();
  data.static_samplers.resize(size);
  data.ranges_with_samplers.clear();
  data.ranges_with_samplers.resize(size);
  for (size_t i = 0; i < size; ++i) {
    switch (data.params[i].type) {
      case pipeline_layout_param_type::descriptor_table:
      case pipeline_layout_param_type::push_descriptors_with_ranges:
        CopyTable(data, i);
        break;
      case pipeline_layout_param_type::descriptor_table_with_static_samplers:
      case pipeline_layout_param_type::push_descriptors_with_static_samplers:
        CopyTableWithSamplers(data, i);
        break;
      // These two kinds hold their range by value inside the parameter, so the plain copy above is
      // already complete.
      case pipeline_layout_param_type::push_constants:
      case pipeline_layout_param_type::push_descriptors:
        break;
    }
  }
}

void Use(uint32_t reason) {
  if (reason == utils::kAttach) {
    if (use_count++ != 0) {
      return;
    }
    if (Registry().Enrol()) {
      host::LogMessage(host::kLogInfo, "PipelineLayoutUtil attached.");
    }
    // Both events are asked for whatever Enrol answered; its answer decides only the log line.
    Registry().WantEvent<addon_event::init_pipeline_layout, &OnInitPipelineLayout>(true);
    Registry().WantEvent<addon_event::destroy_pipeline_layout, &OnDestroyPipelineLayout>(true);
  } else if (reason == utils::kDetach && use_count != 0) {
    // The test of use_count above drops a detach without an attach, which would wrap the unsigned
    // count round to its maximum.
    if (--use_count == 0) {
      Registry().Withdraw();
    }
  }
}

PipelineLayoutStore* Store() {
  return use_count != 0 ? Registry().Data() : nullptr;
}

void LogLayoutNotFound(const char* function, reshade::api::pipeline_layout layout) {
  log_text::Log(host::kLogError, "utils::pipeline_layout::", function,
                "(Pipeline layout not found: ", log_text::Handle(layout.handle), ")");
}

const PipelineLayoutData* GetPipelineLayout(reshade::api::pipeline_layout layout) {
  const PipelineLayoutData* found = nullptr;
  if (PipelineLayoutStore* store = Store()) {
    store->layouts.Find(layout.handle, [&](const PipelineLayoutData& data) { found = &data; });
  }
  // Reached both when the handle is unknown and when there is no store.
  if (found == nullptr) {
    LogLayoutNotFound("GetPipelineLayout", layout);
  }
  return found;
}

void OnInitPipelineLayout(reshade::api::device*, uint32_t param_count,
                          const pipeline_layout_param* params,
                          reshade::api::pipeline_layout layout) {
  PipelineLayoutStore* store = Registry().Data();
  if (store == nullptr || layout.handle == 0) {
    return;
  }
  // A handle already in the table keeps its record: the parameters and their backing vectors are
  // replaced, while other fields such as injection_index keep their values.
  store->layouts.Upsert(layout.handle, [&](PipelineLayoutData& data, bool inserted) {
    if (inserted) {
      data.layout = layout;
    }
    CopyParameters(data, param_count, params);
  });
}

void OnDestroyPipelineLayout(reshade::api::device*, reshade::api::pipeline_layout layout) {
  if (PipelineLayoutStore* store = Registry().Data()) {
    store->layouts.Erase(layout.handle);
  }
}

}  // namespace luxara::utils::pipeline_layout
