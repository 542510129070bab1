// Registrations, pipeline handler tables and the module's attach.
#include <atomic>
#include <vector>

#include "host/binding.h"
#include "host/guard.h"
#include "utils/command_action_internal.h"
#include "utils/cross_addon.h"
#include "utils/state.h"

namespace luxara::utils::command_action {
namespace {

using reshade::api::addon_event;

constexpr reshade::api::guid kGuid{
    0xAFECB945, 0x902A, 0x40E7, {0xA3, 0x2D, 0x39, 0x9B, 0xEC, 0xD4, 0x62, 0x8B}};

cross_addon::Utility<CommandActionStore>& Registry() {
  static cross_addon::Utility<CommandActionStore> registry(kGuid);
  return registry;
}

// A registration this add-on made: per shader (has_hash) or per kind.
struct LocalRegistration {
  bool has_hash;
  uint32_t hash;
  uint32_t mask;
  CommandHandler handler;
  uint64_t owner_key;
  uint64_t user_data;
};

// The registrations are kept here as well as in the shared store, so that handlers can be
// registered before the attach, which publishes them, and so that Retract can tell this add-on's
// entries from those of others.
struct Local {
  bool attached = false;
  std::vector<LocalRegistration> registrations;
};

Local& local() {
  static Local state;
  return state;
}

// Call it after the tables were changed: a thread that sees the new count must also find the new
// tables.
void CountTableChange(CommandActionStore& store) {
  store.summary.table_changes.fetch_add(1, std::memory_order_release);
}

// After the registrations changed: released, so that a pipeline made after it sees them.
void CountRegistrationChange(CommandActionStore& store) {
  store.summary.registration_changes.fetch_add(1, std::memory_order_release);
}

// The callback is not compared. Publish relies on that to replace a handler by a new one under the
// same keys; Retract and AddToTable compare the callback themselves.
bool SameHandler(const CommandActionRegistration& a, uint64_t owner_key, uint64_t user_data) {
  return a.owner_key == owner_key && a.user_data == user_data;
}

void Publish(CommandActionStore& store, const LocalRegistration& r) {
  auto add = [&](Registrations& list, bool) {
    // Erasing first keeps a repeated registration from being listed twice. A registration is split
    // into one entry per kind: for a shader, mask 5 gives entries of kind 1 and 4, both carrying
    // mask 5, so comparing the whole mask removes them together.
    std::erase_if(list, [&](const CommandActionRegistration& present) {
      return SameHandler(present, r.owner_key, r.user_data) && present.mask == r.mask;
    });
    for (uint32_t kind = kDraw; kind <= kDispatchMesh; kind <<= 1) {
      if ((r.mask & kind) != 0) {
        list.push_back({kind, r.handler, r.owner_key, r.user_data, r.mask});
      }
    }
  };
  if (r.has_hash) {
    store.by_shader.Upsert(r.hash, add);
    // Bits are only added, and Retract leaves them set, so a set bit may outlast its registration.
    store.summary.shader_kinds.fetch_or(r.mask & kAllKinds);
  } else {
    for (uint32_t kind = kDraw; kind <= kDispatchMesh; kind <<= 1) {
      if ((r.mask & kind) != 0) {
        store.by_kind.Upsert(kind, add);
      }
    }
    store.summary.kind_kinds.fetch_or(r.mask & kAllKinds);
  }
  CountRegistrationChange(store);
}

// Takes this add-on's handlers out of the shared tables, so that no other copy calls into this
// one once it is gone.
void Retract(CommandActionStore& store) {
  // The callback is compared too, since another copy may use the same owner key and user data with
  // a function of its own. This reads the local registrations, so they may be cleared only after
  // Retract.
  auto mine = [](const CommandActionRegistration& registration) {
    for (const LocalRegistration& r : local().registrations) {
      if (r.handler == registration.callback &&
          SameHandler(registration, r.owner_key, r.user_data)) {
        return true;
      }
    }
    return false;
  };
  auto retract_list = [&](uint32_t, Registrations& list) {
    std::erase_if(list, mine);
    // True drops the map entry, so no empty list stays behind.
    return list.empty();
  };
  store.by_shader.EraseIf(retract_list);
  store.by_kind.EraseIf(retract_list);
  CountRegistrationChange(store);
  // The pipeline tables hold copies of the registrations and need their own pass. A table goes
  // only when the lists of all kinds are empty, as other add-ons may still have handlers in it.
  store.by_pipeline.EraseIf([&](uint64_t, PipelineHandlerTable& table) {
    bool empty = true;
    for (auto& entries : table.by_kind) {
      std::erase_if(entries, [&](const PipelineHandlerEntry& e) { return mine(e.registration); });
      empty = empty && entries.empty();
    }
    return empty;
  });
  CountTableChange(store);
}

// The kinds any registration of any add-on cares about.
uint32_t WantedKinds(const CommandActionStore& store) {
  // Gathered from the lists and not from the summary bits, which can still name kinds whose
  // registrations were withdrawn.
  uint32_t kinds = 0;
  auto collect = [&](uint32_t, const Registrations& list) {
    for (const CommandActionRegistration& registration : list) {
      kinds |= registration.kind;
    }
  };
  store.by_shader.ForEach(collect);
  store.by_kind.ForEach(collect);
  return kinds;
}

// Takes the complete set each time, not a change to it: 5 asks for draw and dispatch and gives up
// the other three, 0 gives up all five.
void SetEvents(uint32_t kinds) {
  Registry().WantEvent<addon_event::draw, &OnDraw>((kinds & kDraw) != 0);
  Registry().WantEvent<addon_event::draw_indexed, &OnDrawIndexed>((kinds & kDrawIndexed) != 0);
  Registry().WantEvent<addon_event::dispatch, &OnDispatch>((kinds & kDispatch) != 0);
  Registry().WantEvent<addon_event::draw_or_dispatch_indirect, &OnDrawOrDispatchIndirect>(
      (kinds & kIndirect) != 0);
  Registry().WantEvent<addon_event::dispatch_mesh, &OnDispatchMesh>((kinds & kDispatchMesh) != 0);
}

// The registrations are published before the pipeline subscription, so that a pipeline made from
// then on finds them, and the events come last because WantedKinds reads what was published.
// Without a store `attached` stays false, and a later Use(1) tries again.
void Attach() {
  attach_epoch_counter.fetch_add(1, std::memory_order_release);
  state::SetOption(state::Option::kTrackPipelines);
  state::Use(1);
  if (Registry().Enrol()) {
    host::LogMessage(host::kLogInfo, "utils::command_action attached...");
  }
  CommandActionStore* store = Registry().Data();
  if (store == nullptr) {
    return;
  }
  enrolled_store.store(store, std::memory_order_release);
  local().attached = true;
  for (const LocalRegistration& r : local().registrations) {
    Publish(*store, r);
  }
  pipeline::SubscribeInit(&OnInitPipeline);
  pipeline::SubscribeDestroy(&OnDestroyPipeline);
  SetEvents(WantedKinds(*store));
}

// Subscriptions and events go first, so that no new table is built from handlers about to leave.
// Retract needs both the local registrations and the store, hence the clearing and the withdrawal
// after it. A later attach starts with no registrations unless they are made again.
void Detach() {
  attach_epoch_counter.fetch_add(1, std::memory_order_release);
  state::Use(0);
  pipeline::UnsubscribeInit(&OnInitPipeline);
  pipeline::UnsubscribeDestroy(&OnDestroyPipeline);
  SetEvents(0);
  if (CommandActionStore* store = Registry().Data()) {
    Retract(*store);
  }
  local().registrations.clear();
  enrolled_store.store(nullptr, std::memory_order_release);
  Registry().Withdraw();
  local().attached = false;
}

// The handler is not part of the comparison, so registering again with a new callback replaces the
// old one and moves it to the end of the list. Before the attach the registration is only kept.
// Afterwards it is published at once and the events follow, but tables of pipelines already made
// are not rebuilt here.
void Register(const LocalRegistration& registration) {
  auto& list = local().registrations;
  std::erase_if(list, [&](const LocalRegistration& r) {
    return r.has_hash == registration.has_hash && r.hash == registration.hash &&
           r.mask == registration.mask && r.owner_key == registration.owner_key &&
           r.user_data == registration.user_data;
  });
  list.push_back(registration);
  if (local().attached) {
    if (CommandActionStore* store = Registry().Data()) {
      Publish(*store, registration);
      SetEvents(WantedKinds(*store));
    }
  }
}

// Adds `registration` (at position `position` of `hash`'s list) to the table entry of its
// handler, creating the entry on first sight.
void AddToTable(PipelineHandlerTable& table, const CommandActionRegistration& registration,
                uint64_t position, const pipeline::ShaderHashEntry& shader, uint32_t stage_position,
                const shader::PipelineShaderDetails* details) {
  auto& entries = table.by_kind[KindIndex(registration.kind)];
  PipelineHandlerEntry* entry = nullptr;
  for (PipelineHandlerEntry& present : entries) {
    if (SameHandler(present.registration, registration.owner_key, registration.user_data) &&
        present.registration.callback == registration.callback) {
      entry = &present;
      break;
    }
  }
  if (entry == nullptr) {
    entry = &entries.emplace_back(PipelineHandlerEntry{registration, details, 0, {}, {}});
  }
  // A handler registered for both the vertex and the pixel shader of a pipeline gets one entry
  // with both stage bits, not two entries.
  entry->stage_mask |= shader.stage;
  // The first match of a stage wins. If one handler is registered for a shader with masks 1 and 3,
  // both yield kind 1, and the entry keeps the position of the earlier one.
  if (entry->hashes[stage_position] == 0) {
    entry->hashes[stage_position] = shader.hash;
    entry->positions[stage_position] = position;
  }
}

}  // namespace

// Repeated calls with the same reason do nothing, and neither do reasons other than 0 and 1.
void Use(uint32_t reason) {
  if (reason == 1 && !local().attached) {
    Attach();
  } else if (reason == 0 && local().attached) {
    Detach();
  }
}

void RegisterShaderHandler(uint32_t hash, uint32_t mask, CommandHandler handler, uint64_t owner_key,
                           uint64_t user_data) {
  Register({true, hash, mask & kAllKinds, handler, owner_key, user_data});
}

void RegisterKindHandler(uint32_t mask, CommandHandler handler, uint64_t owner_key,
                         uint64_t user_data) {
  // The hash is fixed at 0 so that Register's comparison finds an earlier per-kind registration.
  Register({false, 0, mask & kAllKinds, handler, owner_key, user_data});
}

void OnInitPipeline(pipeline::PipelineDetails& details, uint32_t,
                    const reshade::api::pipeline_subobject*) {
  CommandActionStore* store = Registry().Data();
  if (store == nullptr) {
    return;
  }
  // Read before the registrations: one made meanwhile leaves the record's answer unusable.
  const uint64_t registrations_seen =
      store->summary.registration_changes.load(std::memory_order_acquire);
  PipelineHandlerTable table;
  bool any = false;
  for (const pipeline::ShaderHashEntry& shader : details.shader_hashes) {
    const auto stage_position = pipeline::StagePosition(shader.stage);
    if (!stage_position) {
      // The entry's arrays are indexed by stage position, so a stage without one cannot be
      // recorded.
      continue;
    }
    store->by_shader.Find(shader.hash, [&](const Registrations& registrations) {
      for (size_t p = 0; p < registrations.size(); ++p) {
        AddToTable(table, registrations[p], p, shader, *stage_position, &details.shader_details);
        any = true;
      }
    });
  }
  // Worked out before the table is moved into the store below. Handlers in slots 0 and 2 give 1 |
  // 4 = 5.
  details.command_kinds = 0;
  for (uint32_t i = 0; i < kKindCount; ++i) {
    details.command_kinds |= table.by_kind[i].empty() ? 0 : (1u << i);
  }
  // With 7 read above and a registration made meanwhile, the count is 8 and the stamp 7, so the
  // record shows as outdated.
  details.command_kinds_stamp = registrations_seen;
  if (!any) {
    // Clears what may still be stored under this handle from before.
    store->by_pipeline.Erase(details.pipeline.handle);
  } else {
    store->by_pipeline.Upsert(details.pipeline.handle, [&](PipelineHandlerTable& stored, bool) {
      stored = std::move(table);
    });
  }
  CountTableChange(*store);
}

void OnDestroyPipeline(const pipeline::PipelineDetails& details) {
  if (CommandActionStore* store = Registry().Data()) {
    // A later pipeline may get the same handle value and must not inherit these handlers.
    store->by_pipeline.Erase(details.pipeline.handle);
    CountTableChange(*store);
  }
}

}  // namespace luxara::utils::command_action
