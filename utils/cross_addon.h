// The cross-add-on registry: several add-ons built on this framework may share one process, each
// with its own copy of the tracking utilities. Per utility there is one process-wide record,
// found through a named mapping, in which every add-on enrols; the oldest enrolled add-on owns
// the utility and registers the host callbacks for all of them, and the utility's tables live
// in one shared block that all of them read.
//
// Records, participants and event entries are reached from every copy through raw pointers, so
// their layouts are fixed here byte for byte. They live in the process heap and are never freed.
//
// All calls run inside the add-ons' attach and detach, which the system loader serialises across
// modules; the lists need no lock of their own. Only the record's creation takes a named mutex.
//
// Use, per utility (a sketch):
//
//   struct PipelineLayoutStore { ShardedMap<uint64_t, PipelineLayoutData> layouts; };
//   cross_addon::Utility<PipelineLayoutStore> registry{kPipelineLayoutGuid};
//
//   // attach
//   if (registry.Enrol()) { ... first attach of this add-on ... }
//   registry.WantEvent<addon_event::init_pipeline_layout, &OnInitPipelineLayout>(true);
//   // detach
//   registry.Withdraw();
//
// WantEvent registers the handler behind the host callback guard (host/guard.h), with the
// add-on's own RegisterEvent / UnregisterEvent wrappers for that event. The registry keeps those
// type-erased as EventFunction, which takes the handler as a Handler; EventFunctions<Register,
// Unregister> builds the pair from any wrapper of the form `void(Callback)` whose Callback is a
// function pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <type_traits>

#include "host/api.h"
#include "host/binding.h"
#include "host/guard.h"
#include "platform/platform.h"

namespace luxara::utils::cross_addon {

// A host event callback of some module, with its type erased. Converting a function pointer to
// another function pointer type and back is exact, which a data pointer would not guarantee.
using Handler = void (*)();
// A module's RegisterEvent or UnregisterEvent wrapper for one event, taking the handler.
using EventFunction = void (*)(Handler handler);

struct EventEntry {
  uint32_t event;
  uint32_t reserved0;
  Handler handler;
  EventFunction register_event;
  EventFunction unregister_event;
  EventEntry* next;
  bool wanted;
  bool registered;
  uint8_t reserved1[6];
};

struct Participant {
  const void* module_key;
  EventEntry* first_entry;
  Participant* next;
  uint64_t id;
  uint32_t attach_count;
  bool attached;
  // Set once the module that made it has gone away: a later load may take the record over.
  bool retired;
  uint8_t reserved[2];
};

struct Record {
  void* data;
  Participant* first_participant;
  Participant* owner;
  uint64_t next_id;
};

static_assert(sizeof(EventEntry) == 48 && offsetof(EventEntry, handler) == 8 &&
              offsetof(EventEntry, register_event) == 16 &&
              offsetof(EventEntry, unregister_event) == 24 && offsetof(EventEntry, next) == 32 &&
              offsetof(EventEntry, wanted) == 40 && offsetof(EventEntry, registered) == 41);
static_assert(sizeof(Participant) == 40 && offsetof(Participant, first_entry) == 8 &&
              offsetof(Participant, next) == 16 && offsetof(Participant, id) == 24 &&
              offsetof(Participant, attach_count) == 32 && offsetof(Participant, attached) == 36 &&
              offsetof(Participant, retired) == 37);
static_assert(sizeof(Record) == 32 && offsetof(Record, first_participant) == 8 &&
              offsetof(Record, owner) == 16 && offsetof(Record, next_id) == 24);

// How a utility's shared block is made: its size, how to build it in zero-filled memory, and,
// for a block with room for a mark of its layout, how to tell that mark (null: the size alone
// tells). Another copy of the framework, older, newer or built elsewhere, may have made the
// block: a copy uses it only when it has the size, and the mark, this copy knows.
struct BlockType {
  size_t size;
  void (*construct)(void* memory);
  bool (*marked)(const void* memory) = nullptr;
};

template <class Block>
constexpr BlockType BlockTypeOf() {
  BlockType type{sizeof(Block), [](void* memory) { new (memory) Block(); }};
  if constexpr (requires(const void* memory) { Block::HasOurLayout(memory); }) {
    type.marked = [](const void* memory) { return Block::HasOurLayout(memory); };
  }
  return type;
}

// Whether `memory`, a block of the process heap, is one this copy can use as `type`.
bool SpeaksLayout(const BlockType& type, const void* memory);

// Names of the per-process, per-utility kernel objects.
inline constexpr size_t kNameCapacity = 128;
enum class ObjectKind { kMapping, kMutex };
// Formats the name of `kind` for `guid` in process `process_id`; false if it did not fit.
bool FormatName(wchar_t (&name)[kNameCapacity], ObjectKind kind, const reshade::api::guid& guid,
                uint32_t process_id);

// Finds or creates the process's record of `guid`, building a new record's shared block as
// `block` says. Nothing on failure. Only the call that creates the record keeps its mapping open,
// for the life of the process, so that every later module finds it; every other call closes the
// mapping it opened, so a module loaded again and again holds no descriptor or view of its own.
std::optional<Record*> OpenRegistry(const reshade::api::guid& guid, const BlockType& block);

// One module's handle on one utility's record.
struct Registration {
  reshade::api::guid guid;
  BlockType block;
  void* data = nullptr;
  Record* record = nullptr;
  // The participant while attached.
  Participant* participant = nullptr;
  // The participant this load of the module made: a re-enrolment of the same load takes it back
  // with its age, while a later load of the module (even at the same address) is a new one.
  Participant* own_participant = nullptr;
  bool failure_logged = false;
  // Set when the process's shared block has a layout this copy does not know: the utility then
  // runs on a record and a block of this copy's own, which no other copy sees.
  bool on_its_own = false;
};

// The key of this module: the address of a static of this copy of the add-on. It labels the
// participant; a module's identity is its participant, made once per load.
const void* ThisModuleKey();

// Attaches this load of the module as a participant labelled `module_key`; true when it was not
// attached before. A failure (no record, or none that works) is logged once per registration.
bool Enrol(Registration& registration, const void* module_key = ThisModuleKey());
// While attached (call Enrol first; it is idempotent): records whether this module wants `event`
// handled by `handler`, with the wrappers that register and unregister it, then reconciles the
// owner's registrations. Does nothing when not attached.
void SetEvent(Registration& registration, uint32_t event, Handler handler,
              EventFunction register_event, EventFunction unregister_event, bool wanted);
// Leaves the registry: nothing stays wanted or registered by this module.
void Withdraw(Registration& registration);
// Called as this load of the module goes away: its withdrawn participant, with its event entries,
// is left for a later load to take over, so that loading a module again and again does not grow
// the registry.
void Retire(Registration& registration);
// True while this module's participant owns the utility. Inline: bind handlers ask it on
// every bind.
inline bool IsOwner(const Registration& registration) {
  return registration.participant != nullptr && registration.record != nullptr &&
         registration.record->owner == registration.participant;
}

// Internal steps, shared with the tests.
void ElectOwner(Record& record);
void Reconcile(Record& record);

// ---- Typed helpers ---------------------------------------------------------------------------

template <class Function>
struct CallbackParameter;
template <class Callback>
struct CallbackParameter<void (*)(Callback)> {
  using type = Callback;
};

template <auto Wrapper>
void CallWithHandler(Handler handler) {
  using Callback = typename CallbackParameter<decltype(Wrapper)>::type;
  Wrapper(reinterpret_cast<Callback>(handler));
}

// The type-erased pair for a module's `Register` and `Unregister` wrappers of one event.
template <auto Register, auto Unregister>
struct EventFunctions {
  static constexpr EventFunction register_event = &CallWithHandler<Register>;
  static constexpr EventFunction unregister_event = &CallWithHandler<Unregister>;
};

template <class Callback>
Handler EraseHandler(Callback callback) {
  static_assert(std::is_pointer_v<Callback> && std::is_function_v<std::remove_pointer_t<Callback>>);
  return reinterpret_cast<Handler>(callback);
}

// The handle a utility declares once, for its shared block type `Block`.
template <class Block>
class Utility {
 public:
  explicit Utility(const reshade::api::guid& guid)
      : registration_{.guid = guid, .block = BlockTypeOf<Block>()} {}
  ~Utility() { cross_addon::Retire(registration_); }
  Utility(const Utility&) = delete;
  Utility& operator=(const Utility&) = delete;

  bool Enrol(const void* module_key = ThisModuleKey()) {
    return cross_addon::Enrol(registration_, module_key);
  }

  template <auto Register, auto Unregister, class Event, class Callback>
  void SetEvent(Event event, Callback handler, bool wanted) {
    static_assert(std::is_same_v<Callback, typename CallbackParameter<decltype(Register)>::type>,
                  "the handler must have the callback type of its wrappers");
    using Functions = EventFunctions<Register, Unregister>;
    cross_addon::SetEvent(registration_, static_cast<uint32_t>(event), EraseHandler(handler),
                          Functions::register_event, Functions::unregister_event, wanted);
  }

  // Wants, or no longer wants, host event E handled by `Handler`, behind the guard that every
  // callback given to the host goes through.
  template <reshade::api::addon_event E, reshade::api::addon_event_callback<E> Handler>
  void WantEvent(bool wanted) {
    SetEvent<&host::RegisterEvent<E>, &host::UnregisterEvent<E>>(E, host::Guarded<E, Handler>,
                                                                 wanted);
  }

  void Withdraw() { cross_addon::Withdraw(registration_); }
  bool IsOwner() const { return cross_addon::IsOwner(registration_); }
  // What IsOwner compares, for a hot path that keeps the two apart from this handle: the record's
  // owner field (null while not enrolled) and this module's participant.
  Participant* const* OwnerField() const {
    return registration_.record != nullptr ? &registration_.record->owner : nullptr;
  }
  const Participant* OwnParticipant() const { return registration_.participant; }

  // Re-evaluates the owner's registrations, for a utility whose shared flags decide what it
  // wants.
  void Reconcile() {
    if (registration_.record != nullptr) {
      cross_addon::Reconcile(*registration_.record);
    }
  }

  // The shared block, or null until enrolled or when the process has none.
  Block* Data() const { return static_cast<Block*>(registration_.data); }

 private:
  Registration registration_;
};

}  // namespace luxara::utils::cross_addon
