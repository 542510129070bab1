#include "utils/cross_addon.h"

#include <cstdio>
#include <cwchar>

#include "host/binding.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace luxara::utils::cross_addon {
namespace {

// Its address tells this copy of the add-on apart from every other module of the process.
char module_key_anchor = 0;

const wchar_t* KindName(ObjectKind kind) {
  return kind == ObjectKind::kMapping ? L"Mapping" : L"Mutex";
}

// No constructor runs, so T must be valid as all zeros: null links, cleared flags, zero counts.
// Callers check for null.
template <class T>
T* AllocateZeroed() {
  return static_cast<T*>(platform::HeapAllocZeroed(sizeof(T)));
}

EventEntry* FindEntry(const Participant& participant, uint32_t event, Handler handler) {
  for (EventEntry* e = participant.first_entry; e != nullptr; e = e->next) {
    if (e->event == event && e->handler == handler) {
      return e;
    }
  }
  return nullptr;
}

// Compares the event alone and not the handler, since each module brings its own handler for the
// same event.
bool AnyAttachedParticipantWants(const Record& record, uint32_t event) {
  for (const Participant* p = record.first_participant; p != nullptr; p = p->next) {
    if (!p->attached) {
      continue;
    }
    for (const EventEntry* e = p->first_entry; e != nullptr; e = e->next) {
      if (e->event == event && e->wanted) {
        return true;
      }
    }
  }
  return false;
}

void Register(EventEntry& entry) {
  entry.register_event(entry.handler);
  entry.registered = true;
}

void Unregister(EventEntry& entry) {
  entry.unregister_event(entry.handler);
  entry.registered = false;
}

// Leaves the wanted flags alone, so a later Reconcile can register the same entries again.
void UnregisterAll(Participant& participant) {
  for (EventEntry* e = participant.first_entry; e != nullptr; e = e->next) {
    if (e->registered) {
      Unregister(*e);
    }
  }
}

// Creates the record and its shared block; the block may be missing, which leaves the record
// inert (every operation on it does nothing).
Record* CreateRecord(const BlockType& block) {
  Record* record = AllocateZeroed<Record>();
  if (record == nullptr) {
    return nullptr;
  }
#if defined(__SANITIZE_ADDRESS__)
  // Kept for the life of the process, and reached through the named mapping, which the leak
  // checker does not scan; everything else of the registry hangs off the record.
  __lsan_ignore_object(record);
#endif
  // Ids start at 1 and only grow, so a lower id means an earlier first enrolment.
  record->next_id = 1;
  record->data = platform::HeapAllocZeroed(block.size);
  if (record->data != nullptr && block.construct != nullptr) {
    block.construct(record->data);
  }
  return record;
}

// A block of another layout is left to the copies that know it: said once per registration.
void LogForeignLayout(const Registration& registration) {
  const reshade::api::guid& guid = registration.guid;
  char text[200];
  std::snprintf(text, sizeof text,
                "Cross-add-on registry %08lX-%04X-%04X: another add-on made its shared block in a "
                "layout this one does not know; this add-on tracks on its own",
                static_cast<unsigned long>(guid.data1), guid.data2, guid.data3);
  host::LogMessage(host::kLogWarning, text);
}

// Attaches the record for `registration` on first use.
bool Open(Registration& registration) {
  if (registration.record != nullptr) {
    return true;
  }
  const std::optional<Record*> opened = OpenRegistry(registration.guid, registration.block);
  if (!opened) {
    return false;
  }
  Record* record = *opened;
  if (record->data != nullptr && !SpeaksLayout(registration.block, record->data)) {
    LogForeignLayout(registration);
    record = CreateRecord(registration.block);
    if (record == nullptr) {
      return false;
    }
    registration.on_its_own = true;
  }
  registration.record = record;
  registration.data = record->data;
  return true;
}

bool IsLive(const Registration& registration) {
  return registration.record != nullptr && registration.record->data != nullptr;
}

// Without its registry a utility registers no host events in this add-on: say so once.
void LogEnrolFailure(Registration& registration, const char* reason) {
  if (registration.failure_logged) {
    return;
  }
  registration.failure_logged = true;
  const reshade::api::guid& guid = registration.guid;
  char text[160];
  std::snprintf(text, sizeof text,
                "Cross-add-on registry %08lX-%04X-%04X: %s; the utility tracks nothing in this "
                "add-on",
                static_cast<unsigned long>(guid.data1), guid.data2, guid.data3, reason);
  host::LogMessage(host::kLogError, text);
}

// This load's participant: the one it made before, or a new one, the youngest of the record.
// A participant whose module has gone away, free to be taken over; null when there is none.
Participant* RetiredParticipant(const Record& record) {
  for (Participant* p = record.first_participant; p != nullptr; p = p->next) {
    if (p->retired && !p->attached) {
      return p;
    }
  }
  return nullptr;
}

// A new participant is the youngest of the record whichever memory it takes: a retired one's,
// or fresh.
Participant* ParticipantOf(Registration& registration, const void* module_key) {
  if (registration.own_participant != nullptr) {
    return registration.own_participant;
  }
  Record& record = *registration.record;
  Participant* participant = RetiredParticipant(record);
  if (participant != nullptr) {
    participant->retired = false;
    participant->attach_count = 0;
  } else {
    participant = AllocateZeroed<Participant>();
    if (participant == nullptr) {
      return nullptr;
    }
    participant->next = record.first_participant;
    record.first_participant = participant;
  }
  participant->module_key = module_key;
  participant->id = record.next_id++;
  registration.own_participant = participant;
  return participant;
}

// An entry left by a retired participant's module, for this participant's next event to use.
EventEntry* FreeEntry(const Participant& participant) {
  for (EventEntry* e = participant.first_entry; e != nullptr; e = e->next) {
    if (e->handler == nullptr) {
      return e;
    }
  }
  return nullptr;
}

}  // namespace

bool FormatName(wchar_t (&name)[kNameCapacity], ObjectKind kind, const reshade::api::guid& guid,
                uint32_t process_id) {
  int written = std::swprintf(
      name, kNameCapacity,
      L"Local\\Luxara.CrossAddon.%lu.%ls.%08lX%04hX%04hX%02X%02X%02X%02X%02X%02X%02X%02X",
      static_cast<unsigned long>(process_id), KindName(kind),
      static_cast<unsigned long>(guid.data1), static_cast<unsigned short>(guid.data2),
      static_cast<unsigned short>(guid.data3), guid.data4[0], guid.data4[1], guid.data4[2],
      guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
  // A negative count means failure or text that did not fit. The longest name, with a ten-digit
  // process id and "Mapping", takes 75 characters, well within the 128.
  return written > 0 && static_cast<size_t>(written) < kNameCapacity;
}

std::optional<Record*> OpenRegistry(const reshade::api::guid& guid, const BlockType& block) {
  const uint32_t process_id = platform::ProcessId();
  wchar_t mutex_name[kNameCapacity];
  wchar_t mapping_name[kNameCapacity];
  if (!FormatName(mutex_name, ObjectKind::kMutex, guid, process_id) ||
      !FormatName(mapping_name, ObjectKind::kMapping, guid, process_id)) {
    return std::nullopt;
  }

  platform::NamedMutex* mutex = platform::OpenNamedMutex(mutex_name);
  if (mutex == nullptr) {
    return std::nullopt;
  }
  if (!platform::LockNamedMutex(mutex)) {
    platform::CloseNamedMutex(mutex);
    return std::nullopt;
  }

  Record* record = nullptr;
  platform::NamedMapping* mapping = platform::OpenNamedMapping(mapping_name);
  uint64_t* slot = platform::MappingSlot(mapping);
  bool created = false;
  if (slot != nullptr) {
    if (*slot == 0) {
      *slot = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(CreateRecord(block)));
      created = *slot != 0;
    }
    record = reinterpret_cast<Record*>(static_cast<uintptr_t>(*slot));
  }
  if (created) {
    platform::KeepNamedMapping(mapping);
  } else {
    platform::CloseNamedMapping(mapping);
  }
  platform::UnlockAndCloseNamedMutex(mutex);
  if (record == nullptr) {
    return std::nullopt;
  }
  return record;
}

bool SpeaksLayout(const BlockType& type, const void* memory) {
  if (memory == nullptr || platform::HeapBlockSize(memory) != type.size) {
    return false;
  }
  return type.marked == nullptr || type.marked(memory);
}

const void* ThisModuleKey() {
  return &module_key_anchor;
}

bool Enrol(Registration& registration, const void* module_key) {
  if (!Open(registration)) {
    LogEnrolFailure(registration, "its shared record could not be opened");
    return false;
  }
  if (!IsLive(registration)) {
    LogEnrolFailure(registration, "its shared record has no data block");
    return false;
  }
  Record& record = *registration.record;
  Participant* participant = ParticipantOf(registration, module_key);
  if (participant == nullptr) {
    LogEnrolFailure(registration, "no memory for its participant");
    return false;
  }
  registration.participant = participant;

  const bool attaching = !participant->attached;
  if (attaching) {
    ++participant->attach_count;
    participant->attached = true;
    ElectOwner(record);
  }
  Reconcile(record);
  return attaching;
}

void SetEvent(Registration& registration, uint32_t event, Handler handler,
              EventFunction register_event, EventFunction unregister_event, bool wanted) {
  Participant* participant = registration.participant;
  if (!IsLive(registration) || participant == nullptr || !participant->attached ||
      handler == nullptr || register_event == nullptr || unregister_event == nullptr) {
    return;
  }
  EventEntry* entry = FindEntry(*participant, event, handler);
  if (entry == nullptr) {
    entry = FreeEntry(*participant);
    if (entry == nullptr) {
      entry = AllocateZeroed<EventEntry>();
      if (entry == nullptr) {
        return;
      }
      entry->next = participant->first_entry;
      participant->first_entry = entry;
    }
    entry->event = event;
    entry->handler = handler;
  }
  entry->wanted = wanted;
  entry->register_event = register_event;
  entry->unregister_event = unregister_event;
  Reconcile(*registration.record);
}

void Withdraw(Registration& registration) {
  Participant* participant = registration.participant;
  if (!IsLive(registration) || participant == nullptr) {
    return;
  }
  Record& record = *registration.record;
  for (EventEntry* e = participant->first_entry; e != nullptr; e = e->next) {
    e->wanted = false;
    Reconcile(record);
  }
  if (participant->attach_count > 1) {
    --participant->attach_count;
    return;
  }
  participant->attach_count = 0;
  // As owner, this module may still hold callbacks for events that others want. They must go while
  // its code is loaded, because the entries point to its own handlers and wrappers.
  UnregisterAll(*participant);
  for (EventEntry* e = participant->first_entry; e != nullptr; e = e->next) {
    e->wanted = false;
  }
  participant->attached = false;
  // Runs after attached is cleared, so this participant cannot be chosen again. The next owner
  // registers its own handlers for whatever is still wanted.
  ElectOwner(record);
  Reconcile(record);
  registration.participant = nullptr;
}

void Retire(Registration& registration) {
  Participant* participant = registration.own_participant;
  if (participant == nullptr || participant->attached) {
    return;
  }
  // Its handlers and wrappers are about to be unloaded: nothing may reach them again. The
  // entries stay in the list, as free ones, since other copies may be walking it.
  for (EventEntry* e = participant->first_entry; e != nullptr; e = e->next) {
    e->wanted = false;
    e->handler = nullptr;
    e->register_event = nullptr;
    e->unregister_event = nullptr;
  }
  participant->retired = true;
  registration.own_participant = nullptr;
}

void ElectOwner(Record& record) {
  Participant* oldest = nullptr;
  for (Participant* p = record.first_participant; p != nullptr; p = p->next) {
    // The lowest attached id wins. If 1 leaves, 2 takes over; if 1 enrols again it keeps its id
    // and takes ownership back.
    if (p->attached && (oldest == nullptr || p->id < oldest->id)) {
      oldest = p;
    }
  }
  if (oldest == record.owner) {
    return;
  }
  if (record.owner != nullptr) {
    // The old owner lets go before the new one registers, so the two never handle the same event
    // at once.
    UnregisterAll(*record.owner);
  }
  record.owner = oldest;
  Reconcile(record);
}

void Reconcile(Record& record) {
  Participant* owner = record.owner;
  if (owner == nullptr || !owner->attached) {
    return;
  }
  for (EventEntry* e = owner->first_entry; e != nullptr; e = e->next) {
    if (e->handler == nullptr) {
      continue;  // a free entry, left by a retired module
    }
    const bool wanted = AnyAttachedParticipantWants(record, e->event);
    if (wanted && !e->registered) {
      Register(*e);
    } else if (!wanted && e->registered) {
      Unregister(*e);
    }
  }
}

}  // namespace luxara::utils::cross_addon
