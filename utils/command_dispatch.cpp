// Handling one command: find the handlers of the bound pipelines' shaders, call them in stage
// order, and execute, skip or defer the command as they ask. Everything that changes per
// command lives in this thread's state, whose vectors keep their capacity: after the first
// commands of a thread nothing here allocates. The thread keeps what it last gathered from the
// per-pipeline tables for as long as the same pipelines run the same kind of command and the
// tables have not changed, so that a game dispatching one pipeline again and again looks its
// handlers up once; and for the pipelines that D3D12 and Vulkan command lists bind whole, whose
// commands mostly make one handler call, it keeps that call per pipeline, so that a game binding
// its pipelines in turn finds the call again after every bind.
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "utils/command_action_internal.h"
#include "utils/state.h"
#include "utils/thread_objects.h"

namespace luxara::utils::command_action {
namespace {

using reshade::api::indirect_command;
using reshade::api::pipeline_stage;

inline constexpr uint32_t kMaxCommandStages = 5;

// The position of a pipeline_stage bit in pipeline::kShaderStages.
constexpr uint32_t ShaderStagePosition(uint32_t stage) {
  uint32_t position = 0;
  while (position + 1 < pipeline::kStageCount && pipeline::kShaderStages[position] != stage) {
    ++position;
  }
  return position;
}

struct StageList {
  uint32_t stages[kMaxCommandStages];
  uint32_t count;
  // Each stage's position in pipeline::kShaderStages.
  uint32_t positions[kMaxCommandStages];
};

constexpr StageList MakeStageList(std::initializer_list<uint32_t> stages) {
  StageList list{};
  for (const uint32_t stage : stages) {
    list.positions[list.count] = ShaderStagePosition(stage);
    list.stages[list.count++] = stage;
  }
  return list;
}

constexpr StageList kDispatchStages = MakeStageList({0x800});
constexpr StageList kDrawStages = MakeStageList({0x8, 0x10, 0x20, 0x40, 0x80});
constexpr StageList kMeshStages = MakeStageList({0x80000, 0x100000, 0x80});
static_assert(kMeshStages.positions[1] == 7 && kDispatchStages.positions[0] == 5);

// On the bodies that bind whole pipelines, all stages of a command read one kind slot.
constexpr bool ReadsOneKindSlot(const StageList& list) {
  for (uint32_t i = 1; i < list.count; ++i) {
    if (state::KindSlotForStage(list.stages[i]) != state::KindSlotForStage(list.stages[0])) {
      return false;
    }
  }
  return true;
}
static_assert(ReadsOneKindSlot(kDispatchStages) && ReadsOneKindSlot(kDrawStages) &&
              ReadsOneKindSlot(kMeshStages));

// The stages whose pipelines a command runs.
const StageList& StagesOf(const CommandAction& action) {
  switch (action.kind) {
    case kDispatch:
      return kDispatchStages;
    case kDispatchMesh:
      return kMeshStages;
    case kIndirect:
      switch (action.indirect.type) {
        case indirect_command::dispatch_mesh:
          return kMeshStages;
        case indirect_command::dispatch:
        case indirect_command::dispatch_rays:
          return kDispatchStages;
        case indirect_command::draw:
        case indirect_command::draw_indexed:
          return kDrawStages;
        case indirect_command::unknown:
          break;
      }
      return action.compute_bound ? kDispatchStages : kDrawStages;
    case kDraw:
    case kDrawIndexed:
      break;
  }
  return kDrawStages;
}

struct Slot {
  bool used = false;
  PipelineHandlerEntry entry;
};

struct PendingCall {
  CommandResult result;
  uint64_t user_data;
  ShaderContext context;
};

struct Collected {
  reshade::api::pipeline pipeline;
  uint32_t stage;
  // In the command's stage list, and in pipeline::kShaderStages.
  uint32_t position;
  uint32_t stage_position;

  bool operator==(const Collected&) const = default;
};

// What the per-stage slots were gathered from. They stay right while the same attach, the same
// count of table changes, the same kind and the same collected stages come again.
struct GatherKey {
  const CommandActionStore* store = nullptr;
  uint64_t attach_epoch = 0;
  uint64_t table_changes = 0;
  CommandKind kind = kDispatch;
  uint32_t count = 0;
  Collected collected[kMaxCommandStages] = {};

  bool Matches(const CommandActionStore* other_store, uint64_t other_epoch, uint64_t other_changes,
               CommandKind other_kind, const Collected* other_collected,
               uint32_t other_count) const {
    if (store != other_store || attach_epoch != other_epoch || table_changes != other_changes ||
        kind != other_kind || count != other_count) {
      return false;
    }
    return std::equal(collected, collected + count, other_collected);
  }
};

struct Gathered {
  bool valid = false;
  GatherKey key;
  // Per collected stage that is the first of its pipeline: the kinds the pipeline handles.
  uint32_t handled[kMaxCommandStages] = {};
  uint32_t contributors = 0;
};

// One handler call a gathered command makes, in the order of the calls.
struct PlannedCall {
  // In the collected stages.
  uint32_t collected_index;
  const PipelineHandlerEntry* entry;
};

// The one handler call that a kind-slot body's commands of one kind make for one pipeline, with
// what it was gathered from: it stays right while the same attach, the same count of table
// changes, the same kind and the same stage list come again. A game binds many pipelines in
// turn on every thread; a thread keeps such calls for several of them, so that a command after
// a bind finds its handler without the tables.
struct SoleCall {
  const CommandActionStore* store = nullptr;
  uint64_t attach_epoch = 0;
  uint64_t table_changes = 0;
  reshade::api::pipeline pipeline{0};
  const StageList* stages = nullptr;
  CommandKind kind = kDispatch;
  // The kinds the pipeline handles, for the command list's cache.
  uint32_t handled = 0;
  CommandHandler callback = nullptr;
  ShaderContext context;
};
inline constexpr uint32_t kSoleCallBits = 4;
inline constexpr uint32_t kSoleCallCount = 1u << kSoleCallBits;

// Handles are addresses, whose low bits repeat: the top bits of a Fibonacci product spread them.
uint32_t SoleCallIndex(reshade::api::pipeline pipeline) {
  return static_cast<uint32_t>((pipeline.handle * 0x9E3779B97F4A7C15ull) >> (64 - kSoleCallBits));
}

struct ThreadState {
  // This thread's count of handled commands.
  uint64_t command_serial = 0;
  std::vector<PendingCall> pending;
  std::vector<Slot> by_stage[kMaxCommandStages];
  Gathered gathered;
  // The used slots of by_stage in calling order, made when they are gathered: a command that
  // finds them gathered walks only these.
  std::vector<PlannedCall> plan;
  // (owner key, user data) pairs already called for this command, sorted.
  std::vector<std::pair<uint64_t, uint64_t>> called;
  Registrations kind_handlers;
  SoleCall sole_calls[kSoleCallCount];

  // What one command leaves behind; the gathered slots stay for the next.
  void Clear() {
    called.clear();
    pending.clear();
  }
  void ForgetGathered() {
    for (auto& slots : by_stage) {
      slots.clear();
    }
    plan.clear();
    gathered.valid = false;
  }
};

ThreadObjects<ThreadState> thread_states;

struct Outcome {
  bool ran = false;
  bool execute_here = false;
  bool skipped = false;
};

// Records what a handler asked for.
void Record(ThreadState& thread, const CommandAction& action, const CommandResult& result,
            uint64_t user_data, Outcome& outcome) {
  outcome.ran = true;
  const bool deferred = result.after_command != nullptr || result.restore_list != nullptr;
  if (result.execute_here || deferred) {
    outcome.execute_here = true;
  }
  if (deferred) {
    thread.pending.push_back({result, user_data, action.shader});
  }
  if (result.skip) {
    outcome.skipped = true;
  }
}

// Calls one handler and records what it asked for.
void Run(ThreadState& thread, CommandAction& action, CommandHandler callback, uint64_t user_data,
         Outcome& outcome) {
  action.shader.user_data = user_data;
  CommandResult result;
  callback(action, user_data, result);
  Record(thread, action, result, user_data, outcome);
  action.shader = ShaderContext{};
}

// A result that leaves the command to the host and nothing to do after it.
bool AsksNothing(const CommandResult& result) {
  return !result.skip && !result.execute_here && result.after_command == nullptr &&
         result.restore_list == nullptr;
}

void RunKindHandlers(ThreadState& thread, CommandActionStore& store, CommandAction& action,
                     Outcome& outcome) {
  if ((store.summary.kind_kinds.load(std::memory_order_relaxed) & action.kind) == 0) {
    return;
  }
  Registrations& handlers = thread.kind_handlers;
  handlers.clear();
  store.by_kind.Find(action.kind, [&](const Registrations& list) {
    handlers.insert(handlers.end(), list.begin(), list.end());
  });
  for (const CommandActionRegistration& registration : handlers) {
    Run(thread, action, registration.callback, registration.user_data, outcome);
    if (outcome.skipped) {
      return;
    }
  }
}

uint32_t Collect(state::CommandListState& record, const StageList& stages, Collected* collected) {
  uint32_t count = 0;
  for (uint32_t i = 0; i < stages.count; ++i) {
    const auto pipeline = state::GetPipeline(record, static_cast<pipeline_stage>(stages.stages[i]));
    if (pipeline.handle != 0) {
      collected[count++] = {pipeline, stages.stages[i], i, stages.positions[i]};
    }
  }
  return count;
}

uint32_t HandledKinds(const PipelineHandlerTable& table) {
  uint32_t kinds = 0;
  for (uint32_t i = 0; i < kKindCount; ++i) {
    kinds |= table.by_kind[i].empty() ? 0 : (1u << i);
  }
  return kinds;
}

// Tells the record's cache of the bind point what the pipeline handles. What the shader module
// noted there about the same pipeline stays.
void Remember(state::CachedLookup* cache, reshade::api::pipeline pipeline, uint32_t handled,
              uint64_t table_changes) {
  if (cache == nullptr) {
    return;
  }
  if (!cache->valid || cache->pipeline != pipeline) {
    *cache = {pipeline, handled, true};
  } else {
    cache->handled_kinds = handled;
    // What the bind noted of the record goes with the stamp that no longer guards it.
    if (!state::BindNoteStands(*cache)) {
      cache->replacement_settled = false;
      cache->shader_stages = 0;
    }
  }
  cache->table_changes = table_changes;
  cache->noted_at_bind = false;
}

// Whether the cache tells, for `pipeline`, that it has no handler for `kind`.
[[gnu::always_inline]] inline bool CacheSaysUnhandled(const state::CachedLookup& cache,
                                                      reshade::api::pipeline pipeline,
                                                      CommandKind kind,
                                                      const CommandActionStore& store) {
  if (!cache.valid || cache.pipeline != pipeline || (cache.handled_kinds & kind) != 0) {
    return false;
  }
  // A registration since, or any record made, settled or destroyed since, may have given the
  // pipeline a handler (a handle made again for a handled program).
  if (cache.noted_at_bind) {
    return cache.registrations ==
               store.summary.registration_changes.load(std::memory_order_acquire) &&
           cache.record_changes == pipeline::RecordChanges();
  }
  return cache.table_changes == store.summary.table_changes.load(std::memory_order_acquire);
}

// Puts the entries of `pipeline` that match its collected stages into the per-stage slots and
// the kinds it handles into `handled`. Returns whether it contributed any; `from_record` tells
// that the answer came from the command list's cache instead of the tables.
bool Gather(ThreadState& thread, CommandActionStore& store, state::CommandListState& record,
            CommandKind kind, const Collected* collected, uint32_t count, uint32_t first,
            uint32_t& handled, bool& from_record) {
  const reshade::api::pipeline pipeline = collected[first].pipeline;
  const state::CachedLookup* cache =
      state::CachedLookupFor(record, static_cast<pipeline_stage>(collected[first].stage));
  if (cache != nullptr && CacheSaysUnhandled(*cache, pipeline, kind, store)) {
    handled = cache->handled_kinds;
    from_record = true;
    return false;
  }
  uint32_t stage_bits = 0;
  for (uint32_t i = first; i < count; ++i) {
    if (collected[i].pipeline == pipeline) {
      stage_bits |= collected[i].stage;
    }
  }
  bool contributed = false;
  handled = 0;
  store.by_pipeline.Find(pipeline.handle, [&](const PipelineHandlerTable& table) {
    handled = HandledKinds(table);
    for (const PipelineHandlerEntry& entry : table.by_kind[KindIndex(kind)]) {
      if ((entry.stage_mask & stage_bits) == 0) {
        continue;
      }
      for (uint32_t i = first; i < count; ++i) {
        if (collected[i].pipeline != pipeline || (entry.stage_mask & collected[i].stage) == 0) {
          continue;
        }
        const uint64_t position = entry.positions[collected[i].stage_position];
        auto& slots = thread.by_stage[collected[i].position];
        if (slots.size() <= position) {
          slots.resize(position + 1);
        }
        slots[position] = {true, entry};
        contributed = true;
        break;
      }
    }
  });
  return contributed;
}

bool FirstOfPipeline(const Collected* collected, uint32_t i) {
  for (uint32_t j = 0; j < i; ++j) {
    if (collected[j].pipeline == collected[i].pipeline) {
      return false;
    }
  }
  return true;
}

// The calling order: collected stage by collected stage, each stage's slots in order.
void Plan(ThreadState& thread, const Collected* collected, uint32_t count) {
  thread.plan.clear();
  for (uint32_t c = 0; c < count; ++c) {
    for (const Slot& slot : thread.by_stage[collected[c].position]) {
      if (slot.used) {
        thread.plan.push_back({c, &slot.entry});
      }
    }
  }
}

// Fills this thread's per-stage slots for the collected stages, or finds them filled by an
// earlier command with the same key, and updates the record's caches. Returns the number of
// pipelines that contributed entries.
uint32_t GatherAll(ThreadState& thread, CommandActionStore& store, state::CommandListState& record,
                   CommandKind kind, const Collected* collected, uint32_t count) {
  Gathered& gathered = thread.gathered;
  const uint64_t epoch = AttachEpoch();
  // Read before the tables: a change after this read makes the next command gather again.
  const uint64_t changes = store.summary.table_changes.load(std::memory_order_acquire);
  if (!gathered.valid || !gathered.key.Matches(&store, epoch, changes, kind, collected, count)) {
    thread.ForgetGathered();
    GatherKey& key = gathered.key;
    key.store = &store;
    key.attach_epoch = epoch;
    key.table_changes = changes;
    key.kind = kind;
    key.count = count;
    std::copy(collected, collected + count, key.collected);
    gathered.contributors = 0;
    bool from_record = false;
    for (uint32_t i = 0; i < count; ++i) {
      if (FirstOfPipeline(collected, i) && Gather(thread, store, record, kind, collected, count, i,
                                                  gathered.handled[i], from_record)) {
        ++gathered.contributors;
      }
    }
    Plan(thread, collected, count);
    // What one command list's cache answered is not kept for the others.
    gathered.valid = !from_record;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (FirstOfPipeline(collected, i)) {
      Remember(state::CachedLookupFor(record, static_cast<pipeline_stage>(collected[i].stage)),
               collected[i].pipeline, gathered.handled[i], gathered.key.table_changes);
    }
  }
  return gathered.contributors;
}

bool AlreadyCalled(ThreadState& thread, uint64_t owner_key, uint64_t user_data) {
  auto& called = thread.called;
  const std::pair key(owner_key, user_data);
  const auto position = std::lower_bound(called.begin(), called.end(), key);
  if (position != called.end() && *position == key) {
    return true;
  }
  called.insert(position, key);
  return false;
}

// What a shader handler is told of the stage it runs for. Field by field: a whole temporary
// copied in would be stored in pieces and read back at once, which stalls on every command.
void FillContext(ShaderContext& shader, const Collected& stage, const PipelineHandlerEntry& entry) {
  shader.hash = entry.hashes[stage.stage_position];
  shader.stage = stage.stage;
  shader.stage_position = stage.position;
  shader.pipeline = stage.pipeline;
  shader.details = entry.details;
  shader.user_data = entry.registration.user_data;
  shader.valid = true;
}

void RunShaderHandlers(ThreadState& thread, CommandAction& action, const Collected* collected,
                       bool dedupe, Outcome& outcome) {
  for (const PlannedCall& call : thread.plan) {
    const Collected& stage = collected[call.collected_index];
    const PipelineHandlerEntry& entry = *call.entry;
    const CommandActionRegistration& registration = entry.registration;
    if (dedupe && AlreadyCalled(thread, registration.owner_key, registration.user_data)) {
      continue;
    }
    FillContext(action.shader, stage, entry);
    Run(thread, action, registration.callback, registration.user_data, outcome);
    if (outcome.skipped) {
      return;
    }
  }
}

void Execute(const CommandAction& action) {
  reshade::api::command_list* cmd = action.cmd_list;
  switch (action.kind) {
    case kDraw:
      cmd->draw(action.draw.vertex_count, action.draw.instance_count, action.draw.first_vertex,
                action.draw.first_instance);
      break;
    case kDrawIndexed:
      cmd->draw_indexed(action.draw_indexed.index_count, action.draw_indexed.instance_count,
                        action.draw_indexed.first_index, action.draw_indexed.vertex_offset,
                        action.draw_indexed.first_instance);
      break;
    case kDispatch:
      cmd->dispatch(action.dispatch.x, action.dispatch.y, action.dispatch.z);
      break;
    case kIndirect:
      cmd->draw_or_dispatch_indirect(action.indirect.type, action.indirect.buffer,
                                     action.indirect.offset, action.indirect.draw_count,
                                     action.indirect.stride);
      break;
    case kDispatchMesh:
      cmd->dispatch_mesh(action.dispatch.x, action.dispatch.y, action.dispatch.z);
      break;
  }
}

bool Finish(ThreadState& thread, CommandAction& action, const Outcome& outcome) {
  // Nothing ran: the pending list and the called set are as empty as the last command left them.
  if (!outcome.ran) {
    return false;
  }
  if (outcome.skipped) {
    thread.Clear();
    return true;
  }
  if (!outcome.execute_here) {
    thread.Clear();
    return false;
  }
  Execute(action);
  for (PendingCall& call : thread.pending) {
    action.shader = call.context;
    if (call.result.after_command != nullptr) {
      call.result.after_command(action, call.result.after_context);
    }
  }
  action.shader = ShaderContext{};
  thread.Clear();
  return true;
}

// KnownUnhandled on a body that binds whole pipelines per kind.
[[gnu::always_inline]] inline bool BodySaysUnhandled(const state::D3D12State& body,
                                                     const StageList& stages, CommandKind kind,
                                                     const CommandActionStore& store) {
  // Every stage of one command reads the same kind slot.
  const int index = state::KindSlotForStage(stages.stages[0]);
  if (index < 0 || (body.valid_pipelines & (1ull << index)) == 0) {
    return true;
  }
  return CacheSaysUnhandled(body.cached[index], body.pipelines[index].pipeline, kind, store);
}

// True when the record's caches say that no pipeline the command runs has a handler for its
// kind: the common case, answered without the shared tables or this thread's vectors.
[[gnu::always_inline]] inline bool KnownUnhandled(state::CommandListState& record,
                                                  const StageList& stages, CommandKind kind,
                                                  const CommandActionStore& store) {
  // The kind-slot bodies, the only ones with caches, read once for every stage.
  if (const state::D3D12State* body = state::KindSlotBody(record)) {
    return BodySaysUnhandled(*body, stages, kind, store);
  }
  // The other bodies keep no caches: only a command that runs no pipeline is known unhandled.
  for (uint32_t i = 0; i < stages.count; ++i) {
    if (state::GetPipeline(record, static_cast<pipeline_stage>(stages.stages[i])).handle != 0) {
      return false;
    }
  }
  return true;
}

// The call this thread keeps for the pipeline that the command runs on a kind-slot body, when
// it is still right; null otherwise.
const SoleCall* KeptSoleCall(ThreadState& thread, const CommandActionStore& store,
                             const state::D3D12State& body, const CommandAction& action,
                             const StageList& stages) {
  // Every stage of one command reads the same kind slot.
  const int index = state::KindSlotForStage(stages.stages[0]);
  if (index < 0 || (body.valid_pipelines & (1ull << index)) == 0) {
    return nullptr;
  }
  const reshade::api::pipeline pipeline = body.pipelines[index].pipeline;
  const SoleCall& call = thread.sole_calls[SoleCallIndex(pipeline)];
  if (call.pipeline != pipeline || call.kind != action.kind || call.stages != &stages ||
      call.store != &store) {
    return nullptr;
  }
  if (call.table_changes != store.summary.table_changes.load(std::memory_order_acquire) ||
      call.attach_epoch != AttachEpoch()) {
    return nullptr;
  }
  return &call;
}

bool RunSoleCall(ThreadState& thread, CommandAction& action, state::CommandListState& record,
                 const SoleCall& call) {
  Remember(state::CachedLookupFor(record, static_cast<pipeline_stage>(call.context.stage)),
           call.pipeline, call.handled, call.table_changes);
  action.state = &record;
  // Copied whole: the kept context was written long before, so no store waits to be forwarded.
  action.shader = call.context;
  CommandResult result;
  call.callback(action, call.context.user_data, result);
  // Nothing to record: the host executes the command, and the pending list and the called set
  // stay as empty as the last command left them.
  if (AsksNothing(result)) {
    return false;
  }
  Outcome outcome;
  Record(thread, action, result, call.context.user_data, outcome);
  action.shader = ShaderContext{};
  return Finish(thread, action, outcome);
}

// Keeps the plan just gathered for a kind-slot body's command when it is one handler call.
void KeepSoleCall(ThreadState& thread, const CommandAction& action, const Collected* collected) {
  const Gathered& gathered = thread.gathered;
  if (!gathered.valid || gathered.contributors != 1 || thread.plan.size() != 1) {
    return;
  }
  const PlannedCall& planned = thread.plan.front();
  const Collected& stage = collected[planned.collected_index];
  const PipelineHandlerEntry& entry = *planned.entry;
  SoleCall& call = thread.sole_calls[SoleCallIndex(stage.pipeline)];
  call.store = gathered.key.store;
  call.attach_epoch = gathered.key.attach_epoch;
  call.table_changes = gathered.key.table_changes;
  call.pipeline = stage.pipeline;
  call.stages = &StagesOf(action);
  call.kind = action.kind;
  // The first collected stage stands for the pipeline.
  call.handled = gathered.handled[0];
  call.callback = entry.registration.callback;
  FillContext(call.context, stage, entry);
}

// The command list's record, with the compute flag of an indirect command set from it.
state::CommandListState* RecordOf(CommandAction& action) {
  state::CommandListState* record = state::GetState(action.cmd_list);
  if (record != nullptr && action.kind == kIndirect) {
    action.compute_bound = state::GetPipeline(*record, pipeline_stage::compute_shader).handle != 0;
  }
  return record;
}

// Every handler of the command: the per-kind ones, then those of the bound pipelines' shaders.
// `record` is the command list's record, or null when it was not looked up yet.
bool HandleAll(ThreadState& thread, CommandActionStore& store, CommandAction& action,
               state::CommandListState* record) {
  Outcome outcome;
  RunKindHandlers(thread, store, action, outcome);
  if (outcome.skipped) {
    return Finish(thread, action, outcome);
  }
  if ((store.summary.shader_kinds.load(std::memory_order_relaxed) & action.kind) == 0) {
    return Finish(thread, action, outcome);
  }
  if (record == nullptr) {
    record = RecordOf(action);
    if (record == nullptr) {
      return Finish(thread, action, outcome);
    }
  }
  Collected collected[kMaxCommandStages];
  const uint32_t count = Collect(*record, StagesOf(action), collected);
  const uint32_t contributors = GatherAll(thread, store, *record, action.kind, collected, count);
  if (state::KindSlotBody(*record) != nullptr) {
    KeepSoleCall(thread, action, collected);
  }
  if (contributors != 0) {
    action.state = record;
    RunShaderHandlers(thread, action, collected, contributors > 1, outcome);
  }
  return Finish(thread, action, outcome);
}

// This thread's state, and the command's number among the handled ones. Taken only once a
// command may have handlers: the common command, known unhandled, neither reads nor writes it.
ThreadState& ThreadFor(CommandAction& action) {
  ThreadState& thread = thread_states.Get();
  action.serial = ++thread.command_serial;
  return thread;
}

// What a command learns before its action is made: the shared store, the command list's record
// (null when not looked up), and whether any handler may run for it.
struct Ahead {
  CommandActionStore* store = nullptr;
  state::CommandListState* record = nullptr;
  bool may_run = false;
};

// The checks every command makes first. Most commands run no handler and end here, before
// anything of their action is built. `stages_of(record)` names the stages the command runs.
template <class StagesOf>
Ahead LookAhead(reshade::api::command_list* cmd_list, CommandKind kind, StagesOf&& stages_of) {
  Ahead ahead;
  ahead.store = SharedStore();
  if (ahead.store == nullptr) {
    return ahead;
  }
  // The per-kind handlers run on every command, and look the record up themselves.
  if ((ahead.store->summary.kind_kinds.load(std::memory_order_relaxed) & kind) != 0) {
    ahead.may_run = true;
    return ahead;
  }
  if ((ahead.store->summary.shader_kinds.load(std::memory_order_relaxed) & kind) == 0) {
    return ahead;
  }
  ahead.record = state::GetState(cmd_list);
  ahead.may_run = ahead.record != nullptr &&
                  !KnownUnhandled(*ahead.record, stages_of(*ahead.record), kind, *ahead.store);
  return ahead;
}

// A command of one of the kinds whose stages are fixed.
Ahead LookAhead(reshade::api::command_list* cmd_list, CommandKind kind, const StageList& stages) {
  return LookAhead(cmd_list, kind,
                   [&](state::CommandListState&) -> const StageList& { return stages; });
}

// What the quick look at a command found.
enum class Verdict : uint8_t { kNoHandler, kMayRun, kAsk };
struct Quick {
  Verdict verdict = Verdict::kNoHandler;
  CommandActionStore* store = nullptr;
  state::CommandListState* record = nullptr;
};

// LookAhead without a call, for a command of fixed stages: what it cannot tell so (the thread
// remembers another command list, or the record binds a stage at a time) it leaves to LookAhead
// (kAsk). The common command then ends in a leaf that saves no registers.
[[gnu::always_inline]] inline Quick QuickLook(reshade::api::command_list* cmd_list,
                                              CommandKind kind, const StageList& stages) {
  CommandActionStore* store = SharedStore();
  if (store == nullptr) {
    return {};
  }
  if ((store->summary.kind_kinds.load(std::memory_order_relaxed) & kind) != 0) {
    return {Verdict::kMayRun, store, nullptr};
  }
  if ((store->summary.shader_kinds.load(std::memory_order_relaxed) & kind) == 0) {
    return {};
  }
  state::CommandListState* record = state::RememberedState(cmd_list);
  const state::D3D12State* body = record != nullptr ? state::KindSlotBody(*record) : nullptr;
  if (body == nullptr) [[unlikely]] {
    return {Verdict::kAsk, store, nullptr};
  }
  if (BodySaysUnhandled(*body, stages, kind, *store)) {
    return {};
  }
  return {Verdict::kMayRun, store, record};
}

// The handlers of a command that the look ahead did not rule out.
bool Handle(CommandAction& action, CommandActionStore& store, state::CommandListState* record) {
  ThreadState& thread = ThreadFor(action);
  if (record == nullptr) {
    return HandleAll(thread, store, action, nullptr);
  }
  if (const state::D3D12State* body = state::KindSlotBody(*record)) {
    if (const SoleCall* call = KeptSoleCall(thread, store, *body, action, StagesOf(action))) {
      return RunSoleCall(thread, action, *record, *call);
    }
  }
  return HandleAll(thread, store, action, record);
}

CommandAction ActionOf(reshade::api::command_list* cmd_list, CommandKind kind) {
  CommandAction action;
  action.cmd_list = cmd_list;
  action.kind = kind;
  return action;
}

// The rest of a command that may run handlers: its action made (`fill` sets its arguments) and
// handled. Out of line, so that the common command, which ends in the look ahead, saves no
// registers for it.
template <class Fill>
[[gnu::noinline]] bool MakeAndHandle(reshade::api::command_list* cmd_list, CommandKind kind,
                                     CommandActionStore& store, state::CommandListState* record,
                                     Fill fill) {
  CommandAction action = ActionOf(cmd_list, kind);
  fill(action);
  return Handle(action, store, record);
}

// A command that the quick look could not judge: the whole look ahead, then its handlers.
template <class Fill>
[[gnu::noinline]] bool LookAndHandle(reshade::api::command_list* cmd_list, CommandKind kind,
                                     const StageList& stages, Fill fill) {
  const Ahead ahead = LookAhead(cmd_list, kind, stages);
  return ahead.may_run && MakeAndHandle(cmd_list, kind, *ahead.store, ahead.record, fill);
}

// A command of fixed stages: judged in line, handled out of line.
template <class Fill>
[[gnu::always_inline]] inline bool Command(reshade::api::command_list* cmd_list, CommandKind kind,
                                           const StageList& stages, Fill fill) {
  const Quick quick = QuickLook(cmd_list, kind, stages);
  if (quick.verdict == Verdict::kNoHandler) [[likely]] {
    return false;
  }
  if (quick.verdict == Verdict::kAsk) {
    return LookAndHandle(cmd_list, kind, stages, fill);
  }
  return MakeAndHandle(cmd_list, kind, *quick.store, quick.record, fill);
}

}  // namespace

bool OnDraw(reshade::api::command_list* cmd_list, uint32_t vertex_count, uint32_t instance_count,
            uint32_t first_vertex, uint32_t first_instance) {
  return Command(cmd_list, kDraw, kDrawStages, [=](CommandAction& action) {
    action.draw = {vertex_count, instance_count, first_vertex, first_instance};
  });
}

bool OnDrawIndexed(reshade::api::command_list* cmd_list, uint32_t index_count,
                   uint32_t instance_count, uint32_t first_index, int32_t vertex_offset,
                   uint32_t first_instance) {
  return Command(cmd_list, kDrawIndexed, kDrawStages, [=](CommandAction& action) {
    action.draw_indexed = {index_count, instance_count, first_index, vertex_offset, first_instance};
  });
}

bool OnDispatch(reshade::api::command_list* cmd_list, uint32_t group_count_x,
                uint32_t group_count_y, uint32_t group_count_z) {
  return Command(cmd_list, kDispatch, kDispatchStages, [=](CommandAction& action) {
    action.dispatch = {group_count_x, group_count_y, group_count_z};
  });
}

bool OnDrawOrDispatchIndirect(reshade::api::command_list* cmd_list, indirect_command type,
                              reshade::api::resource buffer, uint64_t offset, uint32_t draw_count,
                              uint32_t stride) {
  CommandAction action = ActionOf(cmd_list, kIndirect);
  action.indirect = {type, buffer, offset, draw_count, stride};
  // Its stages depend on its type, and for an unknown type on what the record has bound.
  const Ahead ahead =
      LookAhead(cmd_list, kIndirect, [&](state::CommandListState& record) -> const StageList& {
        action.compute_bound =
            state::GetPipeline(record, pipeline_stage::compute_shader).handle != 0;
        return StagesOf(action);
      });
  return ahead.may_run && Handle(action, *ahead.store, ahead.record);
}

bool OnDispatchMesh(reshade::api::command_list* cmd_list, uint32_t group_count_x,
                    uint32_t group_count_y, uint32_t group_count_z) {
  return Command(cmd_list, kDispatchMesh, kMeshStages, [=](CommandAction& action) {
    action.dispatch = {group_count_x, group_count_y, group_count_z};
  });
}

}  // namespace luxara::utils::command_action
