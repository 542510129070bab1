// Named mutexes and mappings: every module of the process that opens a name reaches the same
// object, and no other process (a forked child, or an earlier process that died) ever does.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace luxara::platform {
namespace {

// The process id separates runs and the counter separates calls within one: the first call in
// process 1234 with stem Kept gives Local\Luxara.Test.Kept.1234.1. The counter is a plain int, so
// names must be made on one thread at a time.
std::wstring UniqueName(const wchar_t* stem) {
  static int counter = 0;
  return std::wstring(L"Local\\Luxara.Test.") + stem + L"." + std::to_wstring(getpid()) + L"." +
         std::to_wstring(++counter);
}

// Runs `body` in a forked child and returns its exit status (the child's verdict).
template <class Body>
int InChild(Body&& body) {
  pid_t child = fork();
  if (child == 0) {
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // which would otherwise run or print twice.
    _exit(body());
  }
  int status = -1;
  waitpid(child, &status, 0);
  // This is the raw wait status, so it is 0 for a body that returned 0, but on Linux a body
  // returning 1 shows up as 256.
  return status;
}

TEST(NamedMapping, IsZeroWhenCreatedAndSharedByEveryOpenOfItsName) {
  const std::wstring name = UniqueName(L"Shared");
  NamedMapping* first = OpenNamedMapping(name.c_str());
  ASSERT_NE(first, nullptr);
  uint64_t* first_slot = MappingSlot(first);
  ASSERT_NE(first_slot, nullptr);
  EXPECT_EQ(*first_slot, 0u);

  *first_slot = 0x1122334455667788ull;
  NamedMapping* second = OpenNamedMapping(name.c_str());
  ASSERT_NE(second, nullptr);
  uint64_t* second_slot = MappingSlot(second);
  EXPECT_EQ(*second_slot, 0x1122334455667788ull);
  *second_slot = 5;
  // The write went through the second opening, so seeing 5 here proves that both slots are the
  // same memory and not a copy made when opening.
  EXPECT_EQ(*first_slot, 5u);
  CloseNamedMapping(second);
  EXPECT_EQ(*first_slot, 5u) << "closing one opening unmapped another";
  CloseNamedMapping(first);
}

TEST(NamedMapping, AKeptOpeningOutlivesTheClosedOnes) {
  const std::wstring name = UniqueName(L"Kept");
  NamedMapping* kept = OpenNamedMapping(name.c_str());
  ASSERT_NE(kept, nullptr);
  *MappingSlot(kept) = 42;
  // After this the test does not close the kept opening. Without the keep, closing the later
  // opening could drop the object, and the next open would read 0 instead of 42.
  KeepNamedMapping(kept);
  NamedMapping* later = OpenNamedMapping(name.c_str());
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(*MappingSlot(later), 42u);
  CloseNamedMapping(later);
  NamedMapping* again = OpenNamedMapping(name.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(*MappingSlot(again), 42u);
  CloseNamedMapping(again);
}

TEST(NamedMapping, GoesAwayWithItsLastOpening) {
  const std::wstring name = UniqueName(L"Closed");
  NamedMapping* only = OpenNamedMapping(name.c_str());
  ASSERT_NE(only, nullptr);
  *MappingSlot(only) = 7;
  CloseNamedMapping(only);
  NamedMapping* fresh = OpenNamedMapping(name.c_str());
  ASSERT_NE(fresh, nullptr);
  // A 7 here would mean that the object outlived its last opening.
  EXPECT_EQ(*MappingSlot(fresh), 0u);
  CloseNamedMapping(fresh);
}

TEST(NamedMapping, NamesThatLookAlikeAreDifferentObjects) {
  const std::wstring base = UniqueName(L"Alike");
  // Each pair would collapse into one object under a lossy translation of names: a backslash
  // turned into an underscore, an escape that does not escape its own marker, a dropped accent, or
  // folded case.
  const std::vector<std::pair<std::wstring, std::wstring>> pairs = {
      {base + L"\\A", base + L"_A"},
      {base + L"\\", base + L"%00005C"},
      {base + L"\u00e9", base + L"e"},
      {base + L"a", base + L"A"},
  };
  for (const auto& [left, right] : pairs) {
    // Both names are open at once, so a shared object would show the 1 written through the left
    // name in the right one's slot.
    NamedMapping* a = OpenNamedMapping(left.c_str());
    NamedMapping* b = OpenNamedMapping(right.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    *MappingSlot(a) = 1;
    EXPECT_EQ(*MappingSlot(b), 0u);
    CloseNamedMapping(a);
    CloseNamedMapping(b);
  }
}

TEST(NamedMapping, RefusesANameTooLongForTheSystem) {
  const std::wstring name(4096, L'\\');
  EXPECT_EQ(OpenNamedMapping(name.c_str()), nullptr);
  EXPECT_EQ(OpenNamedMapping(nullptr), nullptr);
}

TEST(NamedMapping, AForkedChildDoesNotSeeTheParentsObject) {
  const std::wstring name = UniqueName(L"Forked");
  NamedMapping* parent = OpenNamedMapping(name.c_str());
  ASSERT_NE(parent, nullptr);
  *MappingSlot(parent) = 77;

  // The exit code tells the cases apart: 2 for a failed open, 1 for a slot that already held
  // something, 0 for a fresh one. The child writes 99 after its check so that the parent's later
  // look at 77 also catches sharing in the other direction.
  const int status = InChild([&] {
    NamedMapping* own = OpenNamedMapping(name.c_str());
    if (own == nullptr) {
      return 2;
    }
    const bool fresh = *MappingSlot(own) == 0;
    *MappingSlot(own) = 99;
    return fresh ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "the child saw the parent's slot";
  EXPECT_EQ(*MappingSlot(parent), 77u);
  CloseNamedMapping(parent);
}

TEST(NamedMapping, AnObjectLeftByADeadProcessIsNotFound) {
  // A process that created the object under this very name and then was killed, as a crashed
  // game whose process id is now reused would have.
  const std::wstring name = UniqueName(L"Stale");
  // A killed child has no exit code to report with, so it sends one byte through the pipe once it
  // has tried to create the object. Reading that byte also makes the parent wait for the attempt.
  int verdict[2];
  ASSERT_EQ(pipe(verdict), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    NamedMapping* doomed = OpenNamedMapping(name.c_str());
    char created = (doomed != nullptr) ? 1 : 0;
    if (doomed != nullptr) {
      *MappingSlot(doomed) = 0xDEADull;
    }
    (void)!write(verdict[1], &created, 1);
    raise(SIGKILL);
  }
  char created = 0;
  ASSERT_EQ(read(verdict[0], &created, 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  close(verdict[0]);
  close(verdict[1]);
  ASSERT_EQ(created, 1);
  // Death by signal means that no exit handler or destructor of the child had a chance to remove
  // the object.
  ASSERT_TRUE(WIFSIGNALED(status));

  NamedMapping* fresh = OpenNamedMapping(name.c_str());
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(*MappingSlot(fresh), 0u);
  CloseNamedMapping(fresh);
}

TEST(NamedMutex, ExcludesHoldersThatOpenedItSeparately) {
  const std::wstring name = UniqueName(L"Exclusive");
  // A read-yield-write on a shared counter loses updates unless the holders really exclude
  // each other.
  std::atomic<int> counter{0};
  constexpr int kThreads = 4;
  constexpr int kRounds = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        // A new opening in each round makes the exclusion depend on the name, not on threads
        // sharing one handle.
        NamedMutex* mutex = OpenNamedMutex(name.c_str());
        if (mutex == nullptr || !LockNamedMutex(mutex)) {
          failures.fetch_add(1);
          CloseNamedMutex(mutex);
          continue;
        }
        // Relaxed order is enough because the mutex has to provide the ordering. If two holders
        // overlapped, both could read 7 and both store 8, losing one step; with exclusion the
        // total is 4 * 200 = 800.
        const int seen = counter.load(std::memory_order_relaxed);
        std::this_thread::yield();
        counter.store(seen + 1, std::memory_order_relaxed);
        UnlockAndCloseNamedMutex(mutex);
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(counter.load(), kThreads * kRounds);
}

TEST(NamedMutex, AnAbandonedMutexCanBeTakenOver) {
  const std::wstring name = UniqueName(L"Abandoned");
  // Opened before the other thread locks, so this handle refers to the mutex while it is being
  // abandoned and does not find it afterwards.
  NamedMutex* waiting = OpenNamedMutex(name.c_str());
  ASSERT_NE(waiting, nullptr);
  NamedMutex* held = nullptr;
  std::thread quitter([&] {
    held = OpenNamedMutex(name.c_str());
    ASSERT_TRUE(LockNamedMutex(held));
    // The thread ends holding it.
  });
  quitter.join();
  EXPECT_TRUE(LockNamedMutex(waiting));
  UnlockAndCloseNamedMutex(waiting);
  // The dead thread's handle stays open until the takeover is done, so the lock above succeeds on
  // the abandoned object itself, not on a new one.
  CloseNamedMutex(held);

  NamedMutex* again = OpenNamedMutex(name.c_str());
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(LockNamedMutex(again));
  UnlockAndCloseNamedMutex(again);
}

TEST(NamedMutex, NullHandlesAreHarmless) {
  EXPECT_FALSE(LockNamedMutex(nullptr));
  UnlockAndCloseNamedMutex(nullptr);
  CloseNamedMutex(nullptr);
  EXPECT_EQ(MappingSlot(nullptr), nullptr);
  CloseNamedMapping(nullptr);
  KeepNamedMapping(nullptr);
}

}  // namespace
}  // namespace luxara::platform
