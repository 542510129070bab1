// The registry between add-on copies, driven in one process by several module keys. The
// register and unregister wrappers are fakes that record who was asked to register what.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "utils/cross_addon.h"

namespace luxara::utils::cross_addon {
namespace {

enum class Action { kRegister, kUnregister };

// Matchers compare all three fields, so the right handler sent through another module's wrapper
// still counts as a mismatch.
struct Call {
  Action action;
  int wrapper_module;  // whose RegisterEvent/UnregisterEvent wrapper was called
  Handler handler;
  bool operator==(const Call&) const = default;
};

// One log for all fakes, because the wrappers are plain functions with no object to write to.
// SetUp empties it, and tests clear it again midway to see only the calls of the step that
// follows.
std::vector<Call> calls;

// Each module number gives a separate function with that number built in, so the log tells whose
// wrapper was called, whatever handler was passed.
template <int Module>
void FakeRegister(Handler handler) {
  calls.push_back({Action::kRegister, Module, handler});
}

template <int Module>
void FakeUnregister(Handler handler) {
  calls.push_back({Action::kUnregister, Module, handler});
}

// One distinct callback per (module, event); the bodies differ so that no two are folded.
volatile int handler_hits = 0;
// Module 2 with event 42 adds 2042. The tests compare the address of this function and do not call
// it.
template <int Module, uint32_t Event>
void FakeHandler() {
  handler_hits = handler_hits + Module * 1000 + static_cast<int>(Event);
}

// Erased the same way in Want() and in the expected calls, so the recorded and the expected
// handler compare equal.
template <int Module, uint32_t Event>
Handler HandlerOf() {
  return EraseHandler(&FakeHandler<Module, Event>);
}

// One module number fills both the wrapper and the handler, so an expected call also states that
// an owner's wrapper gets the owner's own handler.
template <int Module, uint32_t Event>
Call Registered() {
  return {Action::kRegister, Module, HandlerOf<Module, Event>()};
}

template <int Module, uint32_t Event>
Call Unregistered() {
  return {Action::kUnregister, Module, HandlerOf<Module, Event>()};
}

// The marker is not zero, so reading it back shows that the constructor ran on the shared memory.
struct TestBlock {
  uint32_t marker = 0xC0FFEEu;
};

int blocks_constructed = 0;
// Gives the size to reserve and a function that builds the block in place in that memory. The
// counter lets a test tell one construction from two.
constexpr BlockType kTestBlock{sizeof(TestBlock), [](void* memory) {
                                 ++blocks_constructed;
                                 new (memory) TestBlock();
                               }};

// Every test works on a utility of its own, so that records of earlier tests do not interfere.
reshade::api::guid UniqueGuid() {
  // Only the first field changes. The counter is raised before use, so the first GUID starts with
  // 0x5EED0001 and later calls count up from there.
  static uint32_t next = 0x5EED0000u;
  return {++next, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
}

// One add-on copy taking part in the test utility: its module key and its handle.
template <int Module>
struct FakeAddon {
  explicit FakeAddon(const reshade::api::guid& guid) {
    registration.guid = guid;
    registration.block = kTestBlock;
  }

  // The address of `key` identifies the module. It differs for each live object, so several
  // FakeAddons in one process take part as separate add-ons.
  bool Enrol() { return cross_addon::Enrol(registration, &key); }

  // Passing false is not the same as never calling: it still leaves this module's handler and
  // wrappers on an entry, which can later serve an event that only another add-on wants.
  template <uint32_t Event>
  void Want(bool wanted = true) {
    SetEvent(registration, Event, HandlerOf<Module, Event>(), &FakeRegister<Module>,
             &FakeUnregister<Module>, wanted);
  }

  void Withdraw() { cross_addon::Withdraw(registration); }

  char key = 0;
  Registration registration;
};

class CrossAddonRegistry : public ::testing::Test {
 protected:
  void SetUp() override { calls.clear(); }

  // Must stay above the add-ons: members are initialised in declaration order, and both
  // constructors copy this GUID. Sharing it is what makes them meet in one record.
  const reshade::api::guid guid_ = UniqueGuid();
  FakeAddon<1> first_{guid_};
  FakeAddon<2> second_{guid_};
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Repeating a wish or an enrolment must have no effect: the second Want<26>() adds no fourth call,
// and the second Enrol() returns false while the add-on stays owner.
TEST_F(CrossAddonRegistry, AddonAloneOwnsAndRegistersEachEventExactlyOnce) {
  ASSERT_TRUE(first_.Enrol());
  first_.Want<0>();
  first_.Want<26>();
  first_.Want<42>();
  first_.Want<26>();  // asking again changes nothing
  EXPECT_FALSE(first_.Enrol());

  EXPECT_TRUE(IsOwner(first_.registration));
  EXPECT_THAT(calls, ElementsAre(Registered<1, 0>(), Registered<1, 26>(), Registered<1, 42>()));
  ASSERT_NE(first_.registration.data, nullptr);
  EXPECT_EQ(static_cast<TestBlock*>(first_.registration.data)->marker, 0xC0FFEEu);
}

TEST_F(CrossAddonRegistry, SwitchingAnEventOffAndOnFollowsEveryParticipantsWish) {
  ASSERT_TRUE(first_.Enrol());
  ASSERT_TRUE(second_.Enrol());
  first_.Want<27>();
  first_.Want<27>(false);
  first_.Want<27>();
  EXPECT_THAT(calls, ElementsAre(Registered<1, 27>(), Unregistered<1, 27>(), Registered<1, 27>()));

  // While the other add-on still wants it, the owner switching it off keeps it registered.
  calls.clear();
  second_.Want<27>();
  first_.Want<27>(false);
  EXPECT_THAT(calls, IsEmpty());
  // The last wish to go was the second add-on's, yet the unregistration goes through the first
  // one's wrapper, because the owner made the registration.
  second_.Want<27>(false);
  EXPECT_THAT(calls, ElementsAre(Unregistered<1, 27>()));
}

TEST_F(CrossAddonRegistry, SecondAddonSharesTheRecordAndTakesOverWhenTheFirstWithdraws) {
  ASSERT_TRUE(first_.Enrol());
  first_.Want<0>();
  first_.Want<42>();
  calls.clear();

  ASSERT_TRUE(second_.Enrol());
  second_.Want<0>();
  second_.Want<42>();
  // The events are already registered through the owner, so the second add-on's wishes add no
  // call, only a reason to keep them.
  EXPECT_THAT(calls, IsEmpty());
  EXPECT_EQ(second_.registration.record, first_.registration.record);
  EXPECT_EQ(second_.registration.data, first_.registration.data);
  EXPECT_FALSE(IsOwner(second_.registration));

  first_.Withdraw();
  EXPECT_TRUE(IsOwner(second_.registration));
  EXPECT_FALSE(IsOwner(first_.registration));
  // The leaving owner's handlers go before the new owner's come.
  ASSERT_EQ(calls.size(), 4u);
  // The size check above keeps begin() + 2 inside the vector. Order within each pair is left open,
  // but both removals must come before both registrations, so that no event is served by two
  // handlers at once.
  EXPECT_THAT(std::vector<Call>(calls.begin(), calls.begin() + 2),
              UnorderedElementsAre(Unregistered<1, 0>(), Unregistered<1, 42>()));
  EXPECT_THAT(std::vector<Call>(calls.begin() + 2, calls.end()),
              UnorderedElementsAre(Registered<2, 0>(), Registered<2, 42>()));
}

TEST_F(CrossAddonRegistry, SecondEnrolmentOfAnAttachedModuleChangesNothing) {
  ASSERT_TRUE(first_.Enrol());
  first_.Want<0>();
  // Copied by value, since a pointer would show the state after the second Enrol() and the
  // comparison would prove nothing.
  const Record before = *first_.registration.record;
  const Participant participant_before = *first_.registration.participant;
  calls.clear();

  EXPECT_FALSE(first_.Enrol());

  const Record& after = *first_.registration.record;
  const Participant& participant_after = *first_.registration.participant;
  EXPECT_EQ(after.first_participant, before.first_participant);
  EXPECT_EQ(after.owner, before.owner);
  // A refused enrolment must not use up an id either, as ids are handed out to new participants.
  EXPECT_EQ(after.next_id, before.next_id);
  EXPECT_EQ(participant_after.attach_count, participant_before.attach_count);
  EXPECT_EQ(participant_after.id, participant_before.id);
  EXPECT_EQ(participant_after.first_entry, participant_before.first_entry);
  EXPECT_THAT(calls, IsEmpty());
}

TEST_F(CrossAddonRegistry, EventTheOwnerHasNoEntryForIsNeverRegistered) {
  ASSERT_TRUE(first_.Enrol());
  first_.Want<0>();
  ASSERT_TRUE(second_.Enrol());
  second_.Want<0>();
  // The first add-on owns the utility but never called Want<42>(), so there is no owner's handler
  // to register. The second one's wish has to wait until it becomes owner.
  second_.Want<42>();
  EXPECT_THAT(calls, ElementsAre(Registered<1, 0>()));

  // Once the second owns the utility, its own entry for the event is served.
  calls.clear();
  first_.Withdraw();
  EXPECT_THAT(calls,
              UnorderedElementsAre(Unregistered<1, 0>(), Registered<2, 0>(), Registered<2, 42>()));
}

TEST_F(CrossAddonRegistry, OwnersEntryServesAnEventOnlyAnotherAddonWants) {
  ASSERT_TRUE(first_.Enrol());
  // Creates the owner's entry for event 42 without wanting it, so nothing is registered yet but
  // the handler is on hand.
  first_.Want<42>(false);
  ASSERT_TRUE(second_.Enrol());
  EXPECT_THAT(calls, IsEmpty());

  second_.Want<42>();
  EXPECT_THAT(calls, ElementsAre(Registered<1, 42>()));

  calls.clear();
  // Takes away the only wish for event 42. The owner stays, but its registration has to go.
  second_.Withdraw();
  EXPECT_THAT(calls, ElementsAre(Unregistered<1, 42>()));
  EXPECT_TRUE(IsOwner(first_.registration));
}

TEST_F(CrossAddonRegistry, WithdrawWithSeveralAttachmentsOnlyLowersTheCount) {
  ASSERT_TRUE(first_.Enrol());
  first_.Want<0>();
  // Kept in a local because the final Withdraw() sets registration.participant to null, while the
  // participant itself is still read afterwards.
  Participant* participant = first_.registration.participant;
  participant->attach_count = 2;  // as another copy's bookkeeping may leave it
  calls.clear();

  // The count goes from 2 to 1, so the participant stays attached and keeps ownership, although
  // its wishes are dropped at once.
  first_.Withdraw();
  EXPECT_EQ(participant->attach_count, 1u);
  EXPECT_TRUE(participant->attached);
  EXPECT_TRUE(IsOwner(first_.registration));
  // Its events are no longer wanted, so their registrations went.
  EXPECT_THAT(calls, ElementsAre(Unregistered<1, 0>()));

  // The count reaches 0: the participant is detached, and with nobody else enrolled the record is
  // left without an owner.
  first_.Withdraw();
  EXPECT_EQ(participant->attach_count, 0u);
  EXPECT_FALSE(participant->attached);
  EXPECT_EQ(first_.registration.record->owner, nullptr);
  EXPECT_EQ(first_.registration.participant, nullptr);
}

TEST_F(CrossAddonRegistry, ReEnrolmentReusesTheParticipantAndItsAgeDecidesOwnership) {
  FakeAddon<3> third(guid_);
  ASSERT_TRUE(first_.Enrol());
  ASSERT_TRUE(second_.Enrol());
  ASSERT_TRUE(third.Enrol());
  first_.Want<0>();
  second_.Want<0>();
  third.Want<0>();
  Participant* second_participant = second_.registration.participant;
  const uint64_t second_id = second_participant->id;

  // Leaving and coming back keeps the old participant and its id, while the attach count starts
  // again at 1. The wishes are lost, so event 0 has to be asked for again.
  second_.Withdraw();
  ASSERT_TRUE(second_.Enrol());
  second_.Want<0>();
  EXPECT_EQ(second_.registration.participant, second_participant);
  EXPECT_EQ(second_participant->id, second_id);
  EXPECT_EQ(second_participant->attach_count, 1u);

  calls.clear();
  // Both others want event 0. The second goes before the third because it kept its earlier id,
  // even though its latest enrolment came after the third's.
  first_.Withdraw();
  EXPECT_TRUE(IsOwner(second_.registration));
  EXPECT_THAT(calls, ElementsAre(Unregistered<1, 0>(), Registered<2, 0>()));
}

// A module unloaded and loaded again may get its statics at the same address: the new load is
// the youngest participant, not the old one back with its age.
TEST_F(CrossAddonRegistry, ALoadAtARecycledAddressIsANewParticipant) {
  ASSERT_TRUE(first_.Enrol());
  ASSERT_TRUE(second_.Enrol());
  first_.Want<0>();
  second_.Want<0>();
  Participant* unloaded = first_.registration.participant;
  first_.Withdraw();
  ASSERT_TRUE(IsOwner(second_.registration));

  FakeAddon<1> reloaded(guid_);
  calls.clear();
  ASSERT_TRUE(Enrol(reloaded.registration, &first_.key));
  reloaded.Want<0>();
  EXPECT_NE(reloaded.registration.participant, unloaded);
  EXPECT_GT(reloaded.registration.participant->id, second_.registration.participant->id);
  EXPECT_TRUE(IsOwner(second_.registration));
  EXPECT_THAT(calls, IsEmpty()) << "ownership moved to the reloaded module";
  reloaded.Withdraw();
  second_.Withdraw();
}

// Loading a module again and again must not grow the registry: a load takes over the memory of
// one that has gone away, as a new participant, and nothing of the old module is ever called.
TEST_F(CrossAddonRegistry, ALaterLoadTakesOverTheRecordsOfAModuleThatWentAway) {
  ASSERT_TRUE(first_.Enrol());
  first_.Want<0>();
  first_.Want<26>(false);  // an entry the owner keeps for others who want the event
  Participant* gone = first_.registration.participant;
  const uint64_t gone_id = gone->id;
  first_.Withdraw();
  Retire(first_.registration);

  ASSERT_TRUE(second_.Enrol());
  second_.Want<0>();
  EXPECT_EQ(second_.registration.participant, gone) << "the retired participant is reused";
  EXPECT_GT(second_.registration.participant->id, gone_id) << "with an identity of its own";
  second_.Want<26>(false);
  second_.Want<42>(false);
  size_t entries = 0;
  for (EventEntry* e = gone->first_entry; e != nullptr; e = e->next) {
    ++entries;
  }
  EXPECT_EQ(entries, 3u) << "two entries taken over, one new";

  // A third copy wants what the second only keeps an entry for: the owner registers its own
  // handler, never one of the module that went away.
  calls.clear();
  FakeAddon<3> third(guid_);
  ASSERT_TRUE(third.Enrol());
  third.Want<26>();
  EXPECT_THAT(calls, ElementsAre(Registered<2, 26>()));
  third.Withdraw();
  second_.Withdraw();
}

// SetEvent and Withdraw must accept a registration that never got a record, and must not create
// one on the way.
TEST_F(CrossAddonRegistry, WithoutEnrolmentNothingHappens) {
  first_.Want<0>();
  first_.Withdraw();
  EXPECT_THAT(calls, IsEmpty());
  EXPECT_EQ(first_.registration.record, nullptr);
}

TEST_F(CrossAddonRegistry, TheSharedBlockIsBuiltOnceForAllParticipants) {
  // Other tests raise the counter too, so only the difference counts.
  const int before = blocks_constructed;
  ASSERT_TRUE(first_.Enrol());
  ASSERT_TRUE(second_.Enrol());
  EXPECT_EQ(blocks_constructed, before + 1);
  // Ids start at 1 and each new participant takes one, so after two enrolments the next is 3.
  EXPECT_EQ(first_.registration.record->next_id, 3u);
}

TEST_F(CrossAddonRegistry, AMissingSharedBlockMakesEveryOperationANoOp) {
  // As after a failed allocation of the block: the record exists, without data.
  std::optional<Record*> opened = OpenRegistry(guid_, kTestBlock);
  ASSERT_TRUE(opened.has_value());
  Record* record = *opened;
  struct Restore {
    Record* record;
    void* data;
    ~Restore() { record->data = data; }
  } restore{record, record->data};
  record->data = nullptr;

  EXPECT_FALSE(first_.Enrol());
  first_.Want<0>();
  first_.Withdraw();
  EXPECT_THAT(calls, IsEmpty());
  EXPECT_EQ(first_.registration.record, record);
  EXPECT_EQ(record->first_participant, nullptr);
  EXPECT_FALSE(IsOwner(first_.registration));
}

TEST_F(CrossAddonRegistry, ACopyThatFindsABlockOfAnotherLayoutTracksOnItsOwn) {
  // Another copy made the block: one size larger, one smaller, or the size this copy knows with
  // another mark of its layout.
  struct Case {
    const char* name;
    size_t size_difference;
    bool marked;
  };
  const Case cases[] = {
      {"larger", 8, true}, {"smaller", static_cast<size_t>(-2), true}, {"unmarked", 0, false}};
  for (const Case& c : cases) {
    calls.clear();
    const reshade::api::guid guid = UniqueGuid();
    FakeAddon<1> foreign(guid);
    foreign.registration.block.size = sizeof(TestBlock) + c.size_difference;
    // Its own layout: this copy's constructor would not fit a smaller block.
    foreign.registration.block.construct = nullptr;
    FakeAddon<2> ours(guid);
    if (!c.marked) {
      ours.registration.block.marked = [](const void*) { return false; };
    }
    ASSERT_TRUE(foreign.Enrol()) << c.name;
    foreign.Want<0>();
    ASSERT_TRUE(ours.Enrol()) << c.name;
    ours.Want<0>();

    EXPECT_TRUE(ours.registration.on_its_own) << c.name;
    EXPECT_FALSE(foreign.registration.on_its_own) << c.name;
    EXPECT_NE(ours.registration.record, foreign.registration.record) << c.name;
    EXPECT_NE(ours.registration.data, foreign.registration.data) << c.name;
    // Both own their records, so both copies' handlers are registered.
    EXPECT_TRUE(IsOwner(ours.registration)) << c.name;
    EXPECT_TRUE(IsOwner(foreign.registration)) << c.name;
    EXPECT_THAT(calls, ElementsAre(Registered<1, 0>(), Registered<2, 0>())) << c.name;
    ours.Withdraw();
    foreign.Withdraw();
  }
}

TEST_F(CrossAddonRegistry, ABlockOfTheKnownSizeAndMarkIsShared) {
  second_.registration.block.marked = [](const void* memory) {
    return static_cast<const TestBlock*>(memory)->marker == 0xC0FFEEu;
  };
  ASSERT_TRUE(first_.Enrol());
  ASSERT_TRUE(second_.Enrol());
  EXPECT_FALSE(second_.registration.on_its_own);
  EXPECT_EQ(second_.registration.data, first_.registration.data);
  EXPECT_TRUE(SpeaksLayout(kTestBlock, first_.registration.data));
}

// ---- Typed handle ------------------------------------------------------------------------------

std::vector<void (*)(int)> typed_registered;
void RegisterTyped(void (*callback)(int)) {
  typed_registered.push_back(callback);
}
void UnregisterTyped(void (*)(int)) {}
void OnTypedEvent(int) {}

// Callbacks are stored with their type erased. The wrapper must get back the very pointer that was
// passed in, with its own signature.
TEST(CrossAddonUtility, TypedWrappersReceiveTheOriginalCallback) {
  struct Block {
    int value = 7;
  };
  typed_registered.clear();
  Utility<Block> utility(UniqueGuid());
  // Before enrolment there is no record, so there is no block to hand out.
  EXPECT_EQ(utility.Data(), nullptr);
  ASSERT_TRUE(utility.Enrol());
  utility.SetEvent<&RegisterTyped, &UnregisterTyped>(54u, &OnTypedEvent, true);

  EXPECT_TRUE(utility.IsOwner());
  ASSERT_NE(utility.Data(), nullptr);
  EXPECT_EQ(utility.Data()->value, 7);
  EXPECT_THAT(typed_registered, ElementsAre(&OnTypedEvent));
  utility.Withdraw();
}

// ---- Names and processes -----------------------------------------------------------------------

TEST(CrossAddonNames, AreFormattedFromProcessKindAndGuid) {
  const reshade::api::guid guid{
      0x080A74F2, 0x9A2A, 0x4AF6, {0xBB, 0x2C, 0x8D, 0x08, 0x3E, 0x0A, 0x35, 0x4D}};
  struct Case {
    ObjectKind kind;
    uint32_t process_id;
    const wchar_t* expected;
  };
  // The GUID appears as 32 upper-case hex digits without dashes, its last eight bytes in array
  // order. Process id 4294967295 is the largest 32-bit value and would come out as -1 if formatted
  // as signed.
  const Case cases[] = {
      {ObjectKind::kMapping, 1234,
       L"Local\\Luxara.CrossAddon.1234.Mapping.080A74F29A2A4AF6BB2C8D083E0A354D"},
      {ObjectKind::kMutex, 1234,
       L"Local\\Luxara.CrossAddon.1234.Mutex.080A74F29A2A4AF6BB2C8D083E0A354D"},
      {ObjectKind::kMutex, 4294967295u,
       L"Local\\Luxara.CrossAddon.4294967295.Mutex.080A74F29A2A4AF6BB2C8D083E0A354D"},
  };
  for (const Case& c : cases) {
    wchar_t name[kNameCapacity];
    ASSERT_TRUE(FormatName(name, c.kind, guid, c.process_id));
    EXPECT_STREQ(name, c.expected);
  }
}

TEST(CrossAddonProcesses, AnotherProcessFindsNoneOfThisProcesssRecords) {
  const reshade::api::guid guid = UniqueGuid();
  std::optional<Record*> parent = OpenRegistry(guid, kTestBlock);
  ASSERT_TRUE(parent.has_value());
  const auto parent_record = reinterpret_cast<uintptr_t>(*parent);
  ASSERT_NE(parent_record, 0u);

  // A forked child inherits this process's memory and descriptors, but has its own id: opening
  // the same utility there must create a record of its own.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const int constructed_before = blocks_constructed;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::optional<Record*> own = OpenRegistry(guid, kTestBlock);
    const uint64_t report[2] = {own ? reinterpret_cast<uintptr_t>(*own) : 0,
                                static_cast<uint64_t>(blocks_constructed - constructed_before)};
    const bool sent = write(pipe_ends[1], report, sizeof(report)) == sizeof(report);
    _exit(sent ? 0 : 1);
  }
  uint64_t report[2] = {};
  ASSERT_EQ(read(pipe_ends[0], report, sizeof(report)), static_cast<ssize_t>(sizeof(report)));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  EXPECT_NE(report[0], 0u);
  EXPECT_NE(report[0], parent_record);
  EXPECT_EQ(report[1], 1u) << "the child must have built its own shared block";
  // And this process still finds its own record.
  std::optional<Record*> again = OpenRegistry(guid, kTestBlock);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(*again), parent_record);
}

}  // namespace
}  // namespace luxara::utils::cross_addon
