/*
 * Lets several modules of one process share a record and has one of them, the owner, hold the host
 * callbacks. Enrol opens the record through OpenRegistry, finds or adds the module's participant
 * and elects an owner; SetEvent then notes which events the module wants. Both end in Reconcile,
 * which compares those wishes with what the owner has registered and corrects the difference.
 * Withdraw takes the module's callbacks out and passes ownership on. Participants stay in the list
 * after leaving, so code that walks it has to check the attached flag.
 */
#include "utils/cross_addon.h"

#include <cwchar>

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

// Also finds participants that have left, which lets a returning module take up its old entry and
// id.
Participant* FindParticipant(const Record& record, const void* module_key) {
  for (Participant* p = record.first_participant; p != nullptr; p = p->next) {
    if (p->module_key == module_key) {
      return p;
    }
  }
  return nullptr;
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

// Attaches the record for `registration` on first use.
bool Open(Registration& registration) {
  // The record is looked up once per registration; later calls return here without touching the
  // named objects.
  if (registration.record != nullptr) {
    return true;
  }
  std::optional<OpenedRegistry> opened = OpenRegistry(registration.guid, registration.block);
  if (!opened) {
    return false;
  }
  registration.slot = opened->slot;
  registration.mapping = opened->mapping;
  registration.record = reinterpret_cast<Record*>(static_cast<uintptr_t>(*opened->slot));
  registration.data = registration.record ? registration.record->data : nullptr;
  return registration.record != nullptr;
}

bool IsLive(const Registration& registration) {
  return registration.record != nullptr && registration.record->data != nullptr;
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

std::optional<OpenedRegistry> OpenRegistry(const reshade::api::guid& guid, const BlockType& block) {
  // The record's address has meaning only inside this process, so the process id in the names
  // keeps other processes from finding it.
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
  // Held from opening the mapping until the slot is filled; otherwise two modules could both read
  // 0 and each create a record.
  if (!platform::LockNamedMutex(mutex)) {
    platform::CloseNamedMutex(mutex);
    return std::nullopt;
  }

  std::optional<OpenedRegistry> result;
  platform::NamedMapping* mapping = platform::OpenNamedMapping(mapping_name);
  uint64_t* slot = platform::MappingSlot(mapping);
  if (slot != nullptr) {
    // Zero means that no record exists yet. If creation fails the slot stays 0, and a later call
    // can try again.
    if (*slot == 0) {
      *slot = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(CreateRecord(block)));
    }
    if (*slot != 0) {
      result = OpenedRegistry{slot, mapping};
    }
  }
  platform::UnlockAndCloseNamedMutex(mutex);
  return result;
}

const void* ThisModuleKey() {
  return &module_key_anchor;
}

bool Enrol(Registration& registration, const void* module_key) {
  // A record whose block could not be allocated is refused here, so no participant ever joins it.
  if (!Open(registration) || !IsLive(registration)) {
    return false;
  }
  Record& record = *registration.record;
  Participant* participant = registration.participant;
  if (participant == nullptr) {
    participant = FindParticipant(record, module_key);
  }
  if (participant == nullptr) {
    participant = AllocateZeroed<Participant>();
    if (participant == nullptr) {
      return false;
    }
    participant->module_key = module_key;
    participant->id = record.next_id++;
    // New participants go to the front, so list order is not age order and ElectOwner has to
    // compare ids.
    participant->next = record.first_participant;
    record.first_participant = participant;
  }
  registration.participant = participant;

  // A repeated call while attached changes neither the count nor the owner; it only reconciles and
  // returns false.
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
  // Event and handler together identify an entry, so a repeated call updates its flag and wrappers
  // instead of adding a second one. An entry is created even when wanted is false, which lets an
  // owner serve an event that only others want.
  EventEntry* entry = FindEntry(*participant, event, handler);
  if (entry == nullptr) {
    entry = AllocateZeroed<EventEntry>();
    if (entry == nullptr) {
      return;
    }
    entry->event = event;
    entry->handler = handler;
    entry->next = participant->first_entry;
    participant->first_entry = entry;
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

bool IsOwner(const Registration& registration) {
  // The null check matters: once the last participant has left, the owner is null too, and
  // comparing the pointers alone would give true.
  return registration.participant != nullptr && registration.record != nullptr &&
         registration.record->owner == registration.participant;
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
  // Only the owner's entries are walked: an event wanted by others is registered only if the owner
  // has an entry for it. The registered flag makes repeated calls harmless, as an entry that
  // already matches is left alone.
  for (EventEntry* e = owner->first_entry; e != nullptr; e = e->next) {
    const bool wanted = AnyAttachedParticipantWants(record, e->event);
    if (wanted && !e->registered) {
      Register(*e);
    } else if (!wanted && e->registered) {
      Unregister(*e);
    }
  }
}

}  // namespace luxara::utils::cross_addon
