// Handling one command: find the handlers of the bound pipelines' shaders, call them in stage
// order, and execute, skip or defer the command as they ask. Everything that changes per
// command lives in this thread's state, whose vectors keep their capacity: after the first
// commands of a thread nothing here allocates.
#include <algorithm>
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

struct StageList {
  uint32_t stages[kMaxCommandStages];
  uint32_t count;
};

constexpr StageList kDispatchStages{{0x800}, 1};
constexpr StageList kDrawStages{{0x8, 0x10, 0x20, 0x40, 0x80}, 5};
constexpr StageList kMeshStages{{0x80000, 0x100000, 0x80}, 3};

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

// Apart from the vectors, so that counting a command needs no check that they were built.
thread_local uint64_t command_serial = 0;

struct ThreadState {
  std::vector<PendingCall> pending;
  std::vector<Slot> by_stage[kMaxCommandStages];
  // (owner key, user data) pairs already called for this command, sorted.
  std::vector<std::pair<uint64_t, uint64_t>> called;
  Registrations kind_handlers;

  void Clear() {
    for (auto& slots : by_stage) {
      slots.clear();
    }
    called.clear();
    pending.clear();
  }
};

ThreadObjects<ThreadState> thread_states;
thread_local ThreadState* this_thread_state = nullptr;

ThreadState& ThisThreadState() {
  return thread_states.For(this_thread_state);
}

struct Collected {
  reshade::api::pipeline pipeline;
  uint32_t stage;
  uint32_t position;
};

struct Outcome {
  bool ran = false;
  bool execute_here = false;
  bool skipped = false;
  // Entries were put into this thread's vectors, which must be emptied before the next command.
  bool gathered = false;
};

// Calls one handler and records what it asked for.
void Run(CommandAction& action, CommandHandler callback, uint64_t user_data, Outcome& outcome) {
  action.shader.user_data = user_data;
  CommandResult result;
  callback(action, user_data, result);
  outcome.ran = true;
  const bool deferred = result.after_command != nullptr || result.restore_list != nullptr;
  if (result.execute_here || deferred) {
    outcome.execute_here = true;
  }
  if (deferred) {
    ThisThreadState().pending.push_back({result, user_data, action.shader});
  }
  if (result.skip) {
    outcome.skipped = true;
  }
  action.shader = ShaderContext{};
}

void RunKindHandlers(CommandActionStore& store, CommandAction& action, Outcome& outcome) {
  if ((store.summary.kind_kinds.load(std::memory_order_relaxed) & action.kind) == 0) {
    return;
  }
  Registrations& handlers = ThisThreadState().kind_handlers;
  handlers.clear();
  store.by_kind.Find(action.kind, [&](const Registrations& list) {
    handlers.insert(handlers.end(), list.begin(), list.end());
  });
  for (const CommandActionRegistration& registration : handlers) {
    Run(action, registration.callback, registration.user_data, outcome);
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
      collected[count++] = {pipeline, stages.stages[i], i};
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

// Puts the entries of `pipeline` that match its collected stages into the per-stage slots.
// Returns whether it contributed any.
bool Gather(CommandActionStore& store, state::CommandListState& record, CommandKind kind,
            const Collected* collected, uint32_t count, uint32_t first) {
  const reshade::api::pipeline pipeline = collected[first].pipeline;
  state::CachedLookup* cache =
      state::CachedLookupFor(record, static_cast<pipeline_stage>(collected[first].stage));
  if (cache != nullptr && cache->valid && cache->pipeline == pipeline &&
      (cache->handled_kinds & kind) == 0) {
    return false;
  }
  uint32_t stage_bits = 0;
  for (uint32_t i = first; i < count; ++i) {
    if (collected[i].pipeline == pipeline) {
      stage_bits |= collected[i].stage;
    }
  }
  bool contributed = false;
  uint32_t handled = 0;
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
        const uint32_t stage_position = *pipeline::StagePosition(collected[i].stage);
        const uint64_t position = entry.positions[stage_position];
        auto& slots = ThisThreadState().by_stage[collected[i].position];
        if (slots.size() <= position) {
          slots.resize(position + 1);
        }
        slots[position] = {true, entry};
        contributed = true;
        break;
      }
    }
  });
  if (cache != nullptr) {
    *cache = {pipeline, handled, true};
  }
  return contributed;
}

bool AlreadyCalled(uint64_t owner_key, uint64_t user_data) {
  auto& called = ThisThreadState().called;
  const std::pair key(owner_key, user_data);
  const auto position = std::lower_bound(called.begin(), called.end(), key);
  if (position != called.end() && *position == key) {
    return true;
  }
  called.insert(position, key);
  return false;
}

void RunShaderHandlers(CommandAction& action, const Collected* collected, uint32_t count,
                       bool dedupe, Outcome& outcome) {
  for (uint32_t c = 0; c < count; ++c) {
    const uint32_t position = collected[c].position;
    const uint32_t stage_position = *pipeline::StagePosition(collected[c].stage);
    for (const Slot& slot : ThisThreadState().by_stage[position]) {
      if (!slot.used) {
        continue;
      }
      const CommandActionRegistration& registration = slot.entry.registration;
      if (dedupe && AlreadyCalled(registration.owner_key, registration.user_data)) {
        continue;
      }
      action.shader = {slot.entry.hashes[stage_position],
                       collected[c].stage,
                       position,
                       collected[c].pipeline,
                       slot.entry.details,
                       registration.user_data,
                       true};
      Run(action, registration.callback, registration.user_data, outcome);
      if (outcome.skipped) {
        return;
      }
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

bool Finish(CommandAction& action, const Outcome& outcome) {
  // Nothing ran and nothing was gathered: the vectors are as empty as the last command left them.
  if (!outcome.ran && !outcome.gathered) {
    return false;
  }
  if (outcome.skipped) {
    ThisThreadState().Clear();
    return true;
  }
  if (!outcome.execute_here) {
    ThisThreadState().Clear();
    return false;
  }
  Execute(action);
  for (PendingCall& call : ThisThreadState().pending) {
    action.shader = call.context;
    if (call.result.after_command != nullptr) {
      call.result.after_command(action, call.result.after_context);
    }
  }
  action.shader = ShaderContext{};
  ThisThreadState().Clear();
  return true;
}

// True when the record's caches say that no pipeline the command runs has a handler for its
// kind: the common case, answered without the shared tables or this thread's vectors.
bool KnownUnhandled(state::CommandListState& record, const StageList& stages, CommandKind kind) {
  for (uint32_t i = 0; i < stages.count; ++i) {
    const auto stage = static_cast<pipeline_stage>(stages.stages[i]);
    const reshade::api::pipeline pipeline = state::GetPipeline(record, stage);
    if (pipeline.handle == 0) {
      continue;
    }
    const state::CachedLookup* cache = state::CachedLookupFor(record, stage);
    if (cache == nullptr || !cache->valid || cache->pipeline != pipeline ||
        (cache->handled_kinds & kind) != 0) {
      return false;
    }
  }
  return true;
}

// Whether the command can be left to the host untouched before anything is gathered.
bool NothingToDo(const CommandActionStore& store, CommandAction& action) {
  if ((store.summary.kind_kinds.load(std::memory_order_relaxed) & action.kind) != 0) {
    return false;
  }
  if ((store.summary.shader_kinds.load(std::memory_order_relaxed) & action.kind) == 0) {
    return true;
  }
  state::CommandListState* record = state::GetState(action.cmd_list);
  if (record == nullptr) {
    return true;
  }
  if (action.kind == kIndirect) {
    action.compute_bound = state::GetPipeline(*record, pipeline_stage::compute_shader).handle != 0;
  }
  return KnownUnhandled(*record, StagesOf(action), action.kind);
}

bool Handle(CommandAction& action) {
  CommandActionStore* store = SharedStore();
  if (store == nullptr) {
    return false;
  }
  action.serial = ++command_serial;
  if (NothingToDo(*store, action)) {
    return false;
  }
  Outcome outcome;
  RunKindHandlers(*store, action, outcome);
  if (outcome.skipped) {
    return Finish(action, outcome);
  }
  state::CommandListState* record = state::GetState(action.cmd_list);
  if ((store->summary.shader_kinds.load(std::memory_order_relaxed) & action.kind) == 0 ||
      record == nullptr) {
    return Finish(action, outcome);
  }
  if (action.kind == kIndirect) {
    action.compute_bound = state::GetPipeline(*record, pipeline_stage::compute_shader).handle != 0;
  }
  Collected collected[kMaxCommandStages];
  const uint32_t count = Collect(*record, StagesOf(action), collected);
  uint32_t contributors = 0;
  for (uint32_t i = 0; i < count; ++i) {
    bool first_of_pipeline = true;
    for (uint32_t j = 0; j < i; ++j) {
      first_of_pipeline = first_of_pipeline && collected[j].pipeline != collected[i].pipeline;
    }
    if (first_of_pipeline && Gather(*store, *record, action.kind, collected, count, i)) {
      ++contributors;
    }
  }
  outcome.gathered = contributors != 0;
  if (contributors != 0) {
    RunShaderHandlers(action, collected, count, contributors > 1, outcome);
  }
  return Finish(action, outcome);
}

CommandAction ActionOf(reshade::api::command_list* cmd_list, CommandKind kind) {
  CommandAction action;
  action.cmd_list = cmd_list;
  action.kind = kind;
  return action;
}

}  // namespace

bool OnDraw(reshade::api::command_list* cmd_list, uint32_t vertex_count, uint32_t instance_count,
            uint32_t first_vertex, uint32_t first_instance) {
  CommandAction action = ActionOf(cmd_list, kDraw);
  action.draw = {vertex_count, instance_count, first_vertex, first_instance};
  return Handle(action);
}

bool OnDrawIndexed(reshade::api::command_list* cmd_list, uint32_t index_count,
                   uint32_t instance_count, uint32_t first_index, int32_t vertex_offset,
                   uint32_t first_instance) {
  CommandAction action = ActionOf(cmd_list, kDrawIndexed);
  action.draw_indexed = {index_count, instance_count, first_index, vertex_offset, first_instance};
  return Handle(action);
}

bool OnDispatch(reshade::api::command_list* cmd_list, uint32_t group_count_x,
                uint32_t group_count_y, uint32_t group_count_z) {
  CommandAction action = ActionOf(cmd_list, kDispatch);
  action.dispatch = {group_count_x, group_count_y, group_count_z};
  return Handle(action);
}

bool OnDrawOrDispatchIndirect(reshade::api::command_list* cmd_list, indirect_command type,
                              reshade::api::resource buffer, uint64_t offset, uint32_t draw_count,
                              uint32_t stride) {
  CommandAction action = ActionOf(cmd_list, kIndirect);
  action.indirect = {type, buffer, offset, draw_count, stride};
  return Handle(action);
}

bool OnDispatchMesh(reshade::api::command_list* cmd_list, uint32_t group_count_x,
                    uint32_t group_count_y, uint32_t group_count_z) {
  CommandAction action = ActionOf(cmd_list, kDispatchMesh);
  action.dispatch = {group_count_x, group_count_y, group_count_z};
  return Handle(action);
}

}  // namespace luxara::utils::command_action
