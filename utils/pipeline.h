// PipelineUtil: a record of every pipeline the game creates through the host (device, layout,
// kind, the CRC-32 of each shader, which shaders were swapped while it was created) and the
// fan-out of the host's pipeline events to subscriber lists, so that other modules never
// register those events themselves. The store is shared by every add-on of this framework in
// the process through the cross-add-on registry: one set of handlers, one table.
//
// Subscribers of on_init_pipeline and of on_destroy_pipeline (when a reused handle is rebuilt)
// run while the record's submap lock is held: they must not look the pipeline table up again nor
// call the device. A bind takes no lock: its details subscribers read a copy of the record's
// bind-time fields that the binding thread keeps (see BoundRecord). Device work belongs in their
// second pass, which they ask for by answering nothing yet.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "host/api.h"
#include "utils/pipeline_subobjects.h"
#include "utils/shader_details.h"
#include "utils/shared_containers.h"

namespace luxara::utils::pipeline {

struct PipelineDetails {
  PipelineDetails() = default;
  PipelineDetails(PipelineDetails&&) = default;
  PipelineDetails& operator=(PipelineDetails&&) = default;
  PipelineDetails(const PipelineDetails&) = delete;
  PipelineDetails& operator=(const PipelineDetails&) = delete;

  reshade::api::pipeline pipeline{0};
  reshade::api::device* device = nullptr;
  reshade::api::pipeline_layout layout{0};
  PipelineKind kind = PipelineKind::kUnknown;
  SharedVector<ShaderHashEntry> shader_hashes;
  SharedVector<uint32_t> replaced_at_creation;
  shader::PipelineShaderDetails shader_details;
  // Taken from the store's counter when the record was built: a caller that copied data out and
  // relocks can tell whether the record was rebuilt in between.
  uint64_t serial = 0;
  // Per shader stage (kShaderStages order), the position of its shader in shader_hashes.
  std::array<std::optional<uint64_t>, kStageCount> stage_entries{};
  bool ready = false;
  // What the command-action module found for the pipeline when it was made: the kinds of
  // command that have handlers for its shaders, and the count of registration changes it found
  // them at. A bind hands them to the command list, so that the commands after it need no
  // lookup; a registration change since makes them unusable (0 was never found).
  uint32_t command_kinds = 0;
  uint64_t command_kinds_stamp = 0;
};

// What a bind's details subscribers learn of the bound pipeline's record: its fields that a bind
// reads, as they stood when the binding thread last copied them. Every thread keeps such copies
// for the pipelines it binds, each stamped with the store's count of record changes, so that a
// bind reads no shared record and takes no lock while no record changed anywhere.
struct BoundRecord {
  PipelineKind kind = PipelineKind::kUnknown;
  bool resolved = false;
  uint32_t command_kinds = 0;
  uint64_t command_kinds_stamp = 0;
  reshade::api::pipeline replacement_pipeline{0};
  uint32_t replaced_stages = 0;
  // The pipeline_stage bits of the record's shaders.
  uint32_t shader_stages = 0;
  // The store's count of record changes when the copy was made, which still stands.
  uint64_t record_changes = 0;
};

// Subscribers. A create subscriber returns true when it changed the subobjects (it swaps
// bytecode in place). A bind-details subscriber returns the pipeline to bind over the game's,
// 0 for none, or nothing to be called again outside the lock with a null record.
using CreateSubscriber = bool (*)(reshade::api::device* device,
                                  reshade::api::pipeline_layout layout, uint32_t subobject_count,
                                  const reshade::api::pipeline_subobject* subobjects);
using InitSubscriber = void (*)(PipelineDetails& details, uint32_t subobject_count,
                                const reshade::api::pipeline_subobject* subobjects);
// A bind subscriber receives the bound record's fields too, or null when the table has no live
// record of the pipeline.
using BindSubscriber = void (*)(reshade::api::command_list* cmd_list,
                                reshade::api::pipeline_stage stages,
                                reshade::api::pipeline pipeline, PipelineKind kind,
                                const BoundRecord* record);
// A bind-details subscriber's answer: either a pipeline to bind over the game's (0 for none), or
// no answer yet, which asks for a second call outside the lock. Two whole words rather than an
// optional, so that it returns in registers without a byte-sized flag to reload.
struct BindAnswer {
  uint64_t answered;
  reshade::api::pipeline pipeline;

  static BindAnswer Bind(reshade::api::pipeline pipeline) { return {1, pipeline}; }
  static BindAnswer None() { return {1, {0}}; }
  static BindAnswer AskAgain() { return {0, {0}}; }
};

using BindDetailsSubscriber = BindAnswer (*)(reshade::api::command_list* cmd_list,
                                             reshade::api::pipeline_stage stages,
                                             reshade::api::pipeline pipeline, PipelineKind kind,
                                             const BoundRecord* record);
using DestroySubscriber = void (*)(const PipelineDetails& details);
using ChangedSubscriber = void (*)();

// Marks the store's layout for the other copies of the framework in the process.
inline constexpr uint64_t kPipelineStoreMark =
    0x4c58505300000002ull;  // "LXPS", layout 2 (records too)

struct PipelineStore {
  ShardedMap<uint64_t, PipelineDetails> pipelines;
  SubscriberList<InitSubscriber> on_init_pipeline;
  SubscriberList<BindSubscriber> on_bind_pipeline;
  SubscriberList<DestroySubscriber> on_destroy_pipeline;
  SubscriberList<CreateSubscriber> on_create_pipeline;
  SubscriberList<ChangedSubscriber> on_pipelines_changed;
  bool hash_shaders = false;
  bool retain_destroyed = false;
  std::atomic<uint64_t> serial_counter{0};
  SubscriberList<BindDetailsSubscriber> on_bind_pipeline_details;
  bool clone_subobjects = false;
  // The rest of the block's 192 bytes after the map: the mark of this layout, the count of record
  // changes, then room.
  uint64_t layout_mark = kPipelineStoreMark;
  // Counts every change of a record, by any copy: a pipeline made, settled through
  // ModifyPipeline, destroyed, or dropped with its device. Counted after the change, so that a
  // thread that read the count before copying a record learns of any change it may have missed.
  std::atomic<uint64_t> record_changes{1};
  uint8_t reserved[8] = {};

  static bool HasOurLayout(const void* memory) {
    return static_cast<const PipelineStore*>(memory)->layout_mark == kPipelineStoreMark;
  }
};
#if defined(_WIN32)
static_assert(sizeof(PipelineStore) == 1216 && offsetof(PipelineStore, on_init_pipeline) == 1024);
#endif

// 1 attaches, 0 detaches; the module stays attached while any attach is not yet undone.
void Use(uint32_t reason);

// Requests copied into the store at attach (and at once when it exists). A request only ever
// sets a flag.
void RequestHashShaders();
void RequestCloneSubobjects();
void RequestRetainDestroyed();

// The shared store, or null while not attached or without a registry.
PipelineStore* Store();

// Subscriptions. `enabled` false removes the function; the create and bind events are
// registered with the host only while this add-on has a subscriber for them.
void SubscribeCreate(CreateSubscriber subscriber, bool enabled);
void SubscribeBind(BindSubscriber subscriber, bool enabled);
void SubscribeBindDetails(BindDetailsSubscriber subscriber, bool enabled);
void SubscribeInit(InitSubscriber subscriber);
void UnsubscribeInit(InitSubscriber subscriber);
void SubscribeDestroy(DestroySubscriber subscriber);
void UnsubscribeDestroy(DestroySubscriber subscriber);
void SubscribeChanged(ChangedSubscriber subscriber);
void UnsubscribeChanged(ChangedSubscriber subscriber);

// Calls `read(const PipelineDetails&)` under the record's shared lock; a destroyed (stale)
// record counts as absent. Returns whether it was called.
template <class Reader>
bool FindPipeline(reshade::api::pipeline pipeline, Reader&& read) {
  PipelineStore* store = Store();
  bool found = false;
  if (store != nullptr) {
    store->pipelines.Find(pipeline.handle, [&](const PipelineDetails& details) {
      if (!details.shader_details.stale) {
        found = true;
        read(details);
      }
    });
  }
  return found;
}

// The same under the exclusive lock, for writers; counted as a change of a record.
template <class Writer>
bool ModifyPipeline(reshade::api::pipeline pipeline, Writer&& write) {
  PipelineStore* store = Store();
  bool found = false;
  if (store != nullptr) {
    store->pipelines.Modify(pipeline.handle, [&](PipelineDetails& details) {
      if (!details.shader_details.stale) {
        found = true;
        write(details);
      }
    });
    if (found) {
      store->record_changes.fetch_add(1, std::memory_order_release);
    }
  }
  return found;
}

namespace store_detail {
// The store while this module is attached, for the per-command read of its count.
inline std::atomic<const PipelineStore*> attached_store{nullptr};
}  // namespace store_detail

// The store's count of record changes (0 while not attached): what a BoundRecord was copied at
// still holds while it stands. Inline: commands read it.
[[gnu::always_inline]] inline uint64_t RecordChanges() {
  const PipelineStore* store = store_detail::attached_store.load(std::memory_order_acquire);
  return store != nullptr ? store->record_changes.load(std::memory_order_acquire) : 0;
}

// The kind a bind's stage mask names (0x7FFFFFFF names none until the record is seen).
PipelineKind KindOfStages(reshade::api::pipeline_stage stages);

// Host event handlers.
bool OnCreatePipeline(reshade::api::device* device, reshade::api::pipeline_layout layout,
                      uint32_t subobject_count, const reshade::api::pipeline_subobject* subobjects);
void OnInitPipeline(reshade::api::device* device, reshade::api::pipeline_layout layout,
                    uint32_t subobject_count, const reshade::api::pipeline_subobject* subobjects,
                    reshade::api::pipeline pipeline);
void OnBindPipeline(reshade::api::command_list* cmd_list, reshade::api::pipeline_stage stages,
                    reshade::api::pipeline pipeline);
void OnDestroyPipeline(reshade::api::device* device, reshade::api::pipeline pipeline);
void OnDestroyDevice(reshade::api::device* device);

}  // namespace luxara::utils::pipeline
