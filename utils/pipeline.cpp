#include "utils/pipeline.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <vector>

#include "host/binding.h"
#include "host/guard.h"
#include "utils/cross_addon.h"
#include "utils/shader_hash.h"
#include "utils/thread_objects.h"

namespace luxara::utils::pipeline {

// What a create_pipeline call left for the init_pipeline call that follows it on the same
// thread: the game's own hash of every shader whose bytecode a subscriber swapped.
struct PendingReplacement {
  struct Entry {
    uint32_t subobject_index;
    uint32_t source_hash;
    const void* code;
    uint64_t code_size;
  };
  reshade::api::device* device = nullptr;
  const reshade::api::pipeline_subobject* subobjects = nullptr;
  uint32_t subobject_count = 0;
  std::vector<Entry> entries;
  bool valid = false;
};

namespace {

using reshade::api::addon_event;
using reshade::api::pipeline_subobject;

constexpr reshade::api::guid kGuid{
    0xA92DFF63, 0xBB92, 0x4543, {0x80, 0xAA, 0x39, 0x48, 0xB0, 0x89, 0xF9, 0x64}};
constexpr uint32_t kAllStages = 0x7FFFFFFF;

cross_addon::Utility<PipelineStore>& Registry() {
  static cross_addon::Utility<PipelineStore> registry(kGuid);
  return registry;
}

ThreadObjects<PendingReplacement> pending_replacements;

// This thread's hand-off from create_pipeline to init_pipeline.
PendingReplacement& Pending() {
  return pending_replacements.Get();
}

// The shader hashes of the pipeline this thread is creating, kept from one creation to the next.
ThreadObjects<std::vector<std::optional<uint32_t>>> creation_hashes;

// Counts this module's attaches in this copy.
std::atomic<uint64_t> attach_count{0};

// This add-on's own requests and subscribers; the store holds those of every add-on.
struct Local {
  uint32_t use_count = 0;
  bool hash_shaders = false;
  bool clone_subobjects = false;
  bool retain_destroyed = false;
  std::vector<CreateSubscriber> on_create;
  std::vector<InitSubscriber> on_init;
  std::vector<BindSubscriber> on_bind;
  std::vector<BindDetailsSubscriber> on_bind_details;
  std::vector<DestroySubscriber> on_destroy;
  std::vector<ChangedSubscriber> on_changed;
};

Local& local() {
  static Local state;
  return state;
}

PipelineStore* AttachedStore() {
  return local().use_count != 0 ? Registry().Data() : nullptr;
}

void UpdateOptionalEvents() {
  if (local().use_count == 0) {
    return;
  }
  Registry().WantEvent<addon_event::create_pipeline, &OnCreatePipeline>(!local().on_create.empty());
  Registry().WantEvent<addon_event::bind_pipeline, &OnBindPipeline>(
      !local().on_bind.empty() || !local().on_bind_details.empty());
}

void CopyRequests(PipelineStore& store) {
  store.hash_shaders = store.hash_shaders || local().hash_shaders;
  store.clone_subobjects = store.clone_subobjects || local().clone_subobjects;
  store.retain_destroyed = store.retain_destroyed || local().retain_destroyed;
}

// Applies `change(local list, shared list)` to one subscriber list; the shared list only while
// attached.
template <class LocalList, class SharedList, class Change>
void ChangeLists(LocalList& mine, SharedList PipelineStore::*shared, Change&& change) {
  change(mine);
  if (PipelineStore* store = AttachedStore()) {
    change(store->*shared);
  }
}

template <class LocalList, class SharedList, class Subscriber>
void Subscribe(LocalList& mine, SharedList PipelineStore::*shared, Subscriber subscriber,
               bool enabled) {
  ChangeLists(mine, shared, [&](auto& list) {
    if (enabled) {
      AddUnique(list, subscriber);
    } else {
      RemoveAll(list, subscriber);
    }
  });
}

template <class LocalList, class SharedList>
void PublishAll(PipelineStore& store, const LocalList& mine, SharedList PipelineStore::*shared) {
  for (auto subscriber : mine) {
    AddUnique(store.*shared, subscriber);
  }
}

template <class LocalList, class SharedList>
void WithdrawAll(PipelineStore& store, LocalList& mine, SharedList PipelineStore::*shared) {
  for (auto subscriber : mine) {
    RemoveAll(store.*shared, subscriber);
  }
  mine.clear();
}

void Attach() {
  attach_count.fetch_add(1, std::memory_order_relaxed);
  if (Registry().Enrol()) {
    host::LogMessage(host::kLogInfo, "PipelineUtil attached.");
  }
  PipelineStore* store = Registry().Data();
  if (store == nullptr) {
    return;
  }
  CopyRequests(*store);
  PublishAll(*store, local().on_create, &PipelineStore::on_create_pipeline);
  PublishAll(*store, local().on_init, &PipelineStore::on_init_pipeline);
  PublishAll(*store, local().on_bind, &PipelineStore::on_bind_pipeline);
  PublishAll(*store, local().on_bind_details, &PipelineStore::on_bind_pipeline_details);
  PublishAll(*store, local().on_destroy, &PipelineStore::on_destroy_pipeline);
  PublishAll(*store, local().on_changed, &PipelineStore::on_pipelines_changed);
  Registry().WantEvent<addon_event::init_pipeline, &OnInitPipeline>(true);
  Registry().WantEvent<addon_event::destroy_pipeline, &OnDestroyPipeline>(true);
  Registry().WantEvent<addon_event::destroy_device, &OnDestroyDevice>(true);
  UpdateOptionalEvents();
}

void Detach() {
  Registry().Withdraw();
  PipelineStore* store = Registry().Data();
  if (store == nullptr) {
    return;
  }
  WithdrawAll(*store, local().on_create, &PipelineStore::on_create_pipeline);
  WithdrawAll(*store, local().on_init, &PipelineStore::on_init_pipeline);
  WithdrawAll(*store, local().on_bind, &PipelineStore::on_bind_pipeline);
  WithdrawAll(*store, local().on_bind_details, &PipelineStore::on_bind_pipeline_details);
  WithdrawAll(*store, local().on_destroy, &PipelineStore::on_destroy_pipeline);
  WithdrawAll(*store, local().on_changed, &PipelineStore::on_pipelines_changed);
}

void TakePending(PendingReplacement& taken) {
  if (Pending().valid) {
    taken.device = Pending().device;
    taken.subobjects = Pending().subobjects;
    taken.subobject_count = Pending().subobject_count;
    taken.entries.swap(Pending().entries);
    taken.valid = true;
    Pending().entries.clear();
    Pending().valid = false;
  }
}

// The game's own hash of subobject `index` when a create subscriber swapped its code.
std::optional<uint32_t> SourceHash(const PendingReplacement& taken, uint32_t index,
                                   const reshade::api::shader_desc& desc) {
  for (const PendingReplacement::Entry& entry : taken.entries) {
    if (entry.subobject_index == index && entry.code == desc.code &&
        entry.code_size == desc.code_size) {
      return entry.source_hash;
    }
  }
  return std::nullopt;
}

void HashShaders(PipelineDetails& details, uint32_t count, const pipeline_subobject* subobjects,
                 const PendingReplacement& taken) {
  const bool same_call = taken.valid && taken.device == details.device &&
                         taken.subobjects == subobjects && taken.subobject_count == count;
  for (uint32_t i = 0; i < count; ++i) {
    const reshade::api::shader_desc* desc = ShaderWithCode(subobjects[i]);
    if (desc == nullptr) {
      continue;
    }
    uint32_t hash = ShaderHash(desc->code, desc->code_size);
    if (same_call) {
      if (const auto source = SourceHash(taken, i, *desc)) {
        if (*source != hash) {
          details.replaced_at_creation.push_back(i);
        }
        hash = *source;
      }
    }
    details.shader_hashes.push_back({i, hash, ShaderStageOf(subobjects[i].type)});
  }
}

void Complete(PipelineStore& store, PipelineDetails& details, uint32_t count,
              const pipeline_subobject* subobjects) {
  CallEach(store.on_init_pipeline, details, count, subobjects);
  details.stage_entries.fill(std::nullopt);
  for (size_t i = 0; i < details.shader_hashes.size(); ++i) {
    if (const auto position = StagePosition(details.shader_hashes[i].stage)) {
      details.stage_entries[*position] = i;
    }
  }
  details.ready = true;
}

// What destroy subscribers receive: the record without its subobject copy, its replacement
// pipeline handed over from the stored record.
PipelineDetails DestroyedCopy(PipelineDetails& stored) {
  PipelineDetails copy;
  copy.pipeline = stored.pipeline;
  copy.device = stored.device;
  copy.layout = stored.layout;
  copy.kind = stored.kind;
  copy.shader_hashes = stored.shader_hashes;
  copy.replaced_at_creation = stored.replaced_at_creation;
  copy.shader_details.replacement_pipeline = stored.shader_details.replacement_pipeline;
  stored.shader_details.replacement_pipeline = {0};
  copy.serial = stored.serial;
  copy.stage_entries = stored.stage_entries;
  copy.ready = stored.ready;
  return copy;
}

// A thread's copy of one pipeline's bind-time fields, valid while the store's count of record
// changes stands at record.record_changes. `present` false remembers that the table had no live
// record.
struct BoundEntry {
  uint64_t handle = 0;
  bool present = false;
  BoundRecord record;
};

// Sized for a frame of about a thousand pipelines: sets of four entries chosen by the handle, so
// that a few handles that meet in one set do not evict each other on every bind; a set replaces
// its entries in turn. `attach` ties the entries to one attach of this module: another attach may
// find another store, whose count starts again.
inline constexpr uint32_t kBoundSetBits = 9;
inline constexpr uint32_t kBoundWays = 4;
struct BoundSet {
  BoundEntry ways[kBoundWays];
  uint32_t next = 0;
};
struct BindCache {
  uint64_t attach = 0;
  BoundSet sets[1u << kBoundSetBits];
};
ThreadObjects<BindCache> bind_caches;

// Handles are addresses, whose low bits repeat: the top bits of a Fibonacci product spread them.
uint32_t BoundSetIndex(reshade::api::pipeline pipeline) {
  return static_cast<uint32_t>((pipeline.handle * 0x9E3779B97F4A7C15ull) >> (64 - kBoundSetBits));
}

void CountRecordChange(PipelineStore& store) {
  store.record_changes.fetch_add(1, std::memory_order_release);
}

BoundRecord BoundFieldsOf(const PipelineDetails& details) {
  BoundRecord record;
  record.kind = details.kind;
  record.command_kinds = details.command_kinds;
  record.command_kinds_stamp = details.command_kinds_stamp;
  record.replacement_pipeline = details.shader_details.replacement_pipeline;
  record.replaced_stages = details.shader_details.replaced_stages;
  record.resolved = details.shader_details.resolved;
  for (const ShaderHashEntry& shader : details.shader_hashes) {
    record.shader_stages |= shader.stage;
  }
  return record;
}

// Copies the record of `pipeline` into `entry` under the record's shared lock. `changes` was read
// before the lookup: a change after that read leaves the entry behind the count, so the next
// bind copies again. Out of line: the common path then saves no registers for it.
[[gnu::noinline]] const BoundRecord* CopyBound(PipelineStore& store, BoundEntry& entry,
                                               reshade::api::pipeline pipeline, uint64_t changes) {
  entry.handle = pipeline.handle;
  entry.present = false;
  entry.record = {};
  entry.record.record_changes = changes;
  store.pipelines.Find(pipeline.handle, [&](const PipelineDetails& details) {
    if (!details.shader_details.stale) {
      entry.record = BoundFieldsOf(details);
      entry.record.record_changes = changes;
      entry.present = true;
    }
  });
  return entry.present ? &entry.record : nullptr;
}

[[gnu::noinline]] void ForgetBound(BindCache& cache, uint64_t attach) {
  std::fill(std::begin(cache.sets), std::end(cache.sets), BoundSet{});
  cache.attach = attach;
}

// The bind-time fields of the live record of `pipeline`, or null: from this thread's copy while
// no record changed since it was made, otherwise from the table. Only the count is read from
// shared memory on the common path, and nothing shared is written.
const BoundRecord* FindBound(PipelineStore& store, reshade::api::pipeline pipeline) {
  const uint64_t changes = store.record_changes.load(std::memory_order_acquire);
  BindCache& cache = bind_caches.Get();
  const uint64_t attach = attach_count.load(std::memory_order_relaxed);
  if (cache.attach != attach) [[unlikely]] {
    ForgetBound(cache, attach);
  }
  BoundSet& set = cache.sets[BoundSetIndex(pipeline)];
  for (BoundEntry& entry : set.ways) {
    if (entry.handle == pipeline.handle) {
      if (entry.record.record_changes != changes) {
        return CopyBound(store, entry, pipeline, changes);
      }
      return entry.present ? &entry.record : nullptr;
    }
  }
  return CopyBound(store, set.ways[set.next++ % kBoundWays], pipeline, changes);
}

}  // namespace

void Use(uint32_t reason) {
  if (reason == 1) {
    if (local().use_count++ == 0) {
      Attach();
      store_detail::attached_store.store(Registry().Data(), std::memory_order_release);
    }
  } else if (reason == 0 && local().use_count != 0) {
    if (--local().use_count == 0) {
      store_detail::attached_store.store(nullptr, std::memory_order_release);
      Detach();
    }
  }
}

void RequestHashShaders() {
  local().hash_shaders = true;
  if (PipelineStore* store = AttachedStore()) {
    store->hash_shaders = true;
  }
}

void RequestCloneSubobjects() {
  local().clone_subobjects = true;
  if (PipelineStore* store = AttachedStore()) {
    store->clone_subobjects = true;
  }
}

void RequestRetainDestroyed() {
  local().retain_destroyed = true;
  if (PipelineStore* store = AttachedStore()) {
    store->retain_destroyed = true;
  }
}

PipelineStore* Store() {
  return AttachedStore();
}

void SubscribeCreate(CreateSubscriber subscriber, bool enabled) {
  Subscribe(local().on_create, &PipelineStore::on_create_pipeline, subscriber, enabled);
  UpdateOptionalEvents();
}

void SubscribeBind(BindSubscriber subscriber, bool enabled) {
  Subscribe(local().on_bind, &PipelineStore::on_bind_pipeline, subscriber, enabled);
  UpdateOptionalEvents();
}

void SubscribeBindDetails(BindDetailsSubscriber subscriber, bool enabled) {
  Subscribe(local().on_bind_details, &PipelineStore::on_bind_pipeline_details, subscriber, enabled);
  UpdateOptionalEvents();
}

void SubscribeInit(InitSubscriber subscriber) {
  Subscribe(local().on_init, &PipelineStore::on_init_pipeline, subscriber, true);
}
void UnsubscribeInit(InitSubscriber subscriber) {
  Subscribe(local().on_init, &PipelineStore::on_init_pipeline, subscriber, false);
}
void SubscribeDestroy(DestroySubscriber subscriber) {
  Subscribe(local().on_destroy, &PipelineStore::on_destroy_pipeline, subscriber, true);
}
void UnsubscribeDestroy(DestroySubscriber subscriber) {
  Subscribe(local().on_destroy, &PipelineStore::on_destroy_pipeline, subscriber, false);
}
void SubscribeChanged(ChangedSubscriber subscriber) {
  Subscribe(local().on_changed, &PipelineStore::on_pipelines_changed, subscriber, true);
}
void UnsubscribeChanged(ChangedSubscriber subscriber) {
  Subscribe(local().on_changed, &PipelineStore::on_pipelines_changed, subscriber, false);
}

PipelineKind KindOfStages(reshade::api::pipeline_stage stages) {
  const auto mask = static_cast<uint32_t>(stages);
  if (mask == kAllStages) {
    return PipelineKind::kUnknown;
  }
  if ((mask & 0x200000) != 0) {
    return PipelineKind::kRayTracing;
  }
  if ((mask & 0x800) != 0) {
    return PipelineKind::kCompute;
  }
  return (mask & 0x1807FE) != 0 ? PipelineKind::kGraphics : PipelineKind::kUnknown;
}

bool OnCreatePipeline(reshade::api::device* device, reshade::api::pipeline_layout layout,
                      uint32_t subobject_count, const pipeline_subobject* subobjects) {
  if (Pending().valid) {
    Pending().entries.clear();
    Pending().valid = false;
  }
  PipelineStore* store = Registry().Data();
  if (store == nullptr) {
    return false;
  }
  std::vector<std::optional<uint32_t>>& hashes = creation_hashes.Get();
  hashes.assign(subobject_count, std::nullopt);
  if (store->hash_shaders) {
    for (uint32_t i = 0; i < subobject_count; ++i) {
      if (const auto* desc = ShaderWithCode(subobjects[i])) {
        hashes[i] = ShaderHash(desc->code, desc->code_size);
      }
    }
  }
  bool changed = false;
  store->on_create_pipeline.ForEach([&](CreateSubscriber subscriber) {
    if (subscriber(device, layout, subobject_count, subobjects)) {
      changed = true;
    }
  });
  if (changed && store->hash_shaders) {
    Pending().device = device;
    Pending().subobjects = subobjects;
    Pending().subobject_count = subobject_count;
    for (uint32_t i = 0; i < subobject_count; ++i) {
      const auto* desc = ShaderWithCode(subobjects[i]);
      if (hashes[i] && desc != nullptr) {
        Pending().entries.push_back({i, *hashes[i], desc->code, desc->code_size});
      }
    }
    Pending().valid = true;
  }
  return changed;
}

void OnInitPipeline(reshade::api::device* device, reshade::api::pipeline_layout layout,
                    uint32_t subobject_count, const pipeline_subobject* subobjects,
                    reshade::api::pipeline pipeline) {
  PendingReplacement taken;
  TakePending(taken);
  PipelineStore* store = Registry().Data();
  if (store == nullptr || pipeline.handle == 0) {
    return;
  }
  PipelineDetails details;
  details.pipeline = pipeline;
  details.device = device;
  details.layout = layout;
  details.kind = KindOf(subobject_count, subobjects);
  details.serial = store->serial_counter.fetch_add(1) + 1;
  if (store->hash_shaders) {
    HashShaders(details, subobject_count, subobjects, taken);
  }

  bool changed = false;
  store->pipelines.Upsert(pipeline.handle, [&](PipelineDetails& stored, bool inserted) {
    if (!inserted && !stored.shader_details.stale) {
      CallEach(store->on_destroy_pipeline, static_cast<const PipelineDetails&>(stored));
      changed = true;
    }
    stored = std::move(details);
    Complete(*store, stored, subobject_count, subobjects);
  });
  CountRecordChange(*store);
  if (changed) {
    CallEach(store->on_pipelines_changed);
  }
}

void OnBindPipeline(reshade::api::command_list* cmd_list, reshade::api::pipeline_stage stages,
                    reshade::api::pipeline pipeline) {
  PipelineStore* store = Registry().Data();
  if (store == nullptr) {
    return;
  }
  PipelineKind kind = KindOfStages(stages);
  const bool all_stages = static_cast<uint32_t>(stages) == kAllStages;
  reshade::api::pipeline override_pipeline{0};
  const BoundRecord* record = nullptr;
  bool retry = false;
  // Looked up whatever the lists hold: from this thread's copy that costs less than walking
  // them twice more to learn whether anyone reads it.
  if (pipeline.handle != 0) {
    record = FindBound(*store, pipeline);
    if (record != nullptr) {
      if (all_stages) {
        kind = record->kind;
      }
      store->on_bind_pipeline_details.ForEach([&](BindDetailsSubscriber subscriber) {
        const BindAnswer answer = subscriber(cmd_list, stages, pipeline, kind, record);
        if (answer.answered == 0) {
          retry = true;
        } else if (answer.pipeline.handle != 0) {
          override_pipeline = answer.pipeline;
        }
      });
    }
  }
  CallEach(store->on_bind_pipeline, cmd_list, stages, pipeline, kind, record);
  if (record != nullptr && retry) {
    store->on_bind_pipeline_details.ForEach([&](BindDetailsSubscriber subscriber) {
      const BindAnswer answer = subscriber(cmd_list, stages, pipeline, kind, nullptr);
      if (answer.answered != 0 && answer.pipeline.handle != 0) {
        override_pipeline = answer.pipeline;
      }
    });
  }
  if (override_pipeline.handle != 0 && cmd_list != nullptr) {
    cmd_list->bind_pipeline(stages, override_pipeline);
  }
}

void OnDestroyPipeline(reshade::api::device*, reshade::api::pipeline pipeline) {
  PipelineStore* store = Registry().Data();
  if (store == nullptr) {
    return;
  }
  std::optional<PipelineDetails> copy;
  store->pipelines.Modify(pipeline.handle, [&](PipelineDetails& stored) {
    if (stored.shader_details.stale) {
      return;
    }
    copy = DestroyedCopy(stored);
    stored.shader_details.stale = true;
    ++stored.shader_details.generation;
  });
  if (!copy) {
    return;
  }
  // Before the subscribers free what the record names (its replacement pipeline).
  CountRecordChange(*store);
  CallEach(store->on_destroy_pipeline, static_cast<const PipelineDetails&>(*copy));
  const bool retain = store->retain_destroyed;
  store->pipelines.ModifyOrErase(pipeline.handle, [&](PipelineDetails& stored) {
    // The host may have reused the handle for a new pipeline meanwhile: that record stays.
    if (!stored.shader_details.stale || stored.serial != copy->serial) {
      return true;
    }
    stored.shader_hashes.clear();
    stored.replaced_at_creation.clear();
    stored.stage_entries.fill(std::nullopt);
    stored.ready = false;
    return retain && !stored.shader_details.subobjects.empty();
  });
  CountRecordChange(*store);
  CallEach(store->on_pipelines_changed);
}

void OnDestroyDevice(reshade::api::device* device) {
  PipelineStore* store = Registry().Data();
  if (store == nullptr) {
    return;
  }
  store->pipelines.EraseIf(
      [&](uint64_t, const PipelineDetails& details) { return details.device == device; });
  CountRecordChange(*store);
}

}  // namespace luxara::utils::pipeline
