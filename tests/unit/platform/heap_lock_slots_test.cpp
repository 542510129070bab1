// The process heap's block sizes and alignment, the reader/writer lock under readers and writers
// at once, and the per-thread slots.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace luxara::platform {
namespace {

TEST(ProcessHeap, BlocksKnowTheirSizeAndLargeOnesStartOnACacheLine) {
  for (size_t bytes :
       {size_t{1}, size_t{9}, size_t{24}, size_t{511}, size_t{512}, size_t{1216}, size_t{3136}}) {
    auto* memory = static_cast<unsigned char*>(HeapAllocZeroed(bytes));
    ASSERT_NE(memory, nullptr) << bytes;
    EXPECT_EQ(HeapBlockSize(memory), bytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % (bytes >= 512 ? 64 : 16), 0u) << bytes;
    bool zero = true;
    for (size_t i = 0; i < bytes; ++i) {
      zero = zero && memory[i] == 0;
    }
    EXPECT_TRUE(zero) << bytes;
    HeapFree(memory);
  }
  HeapFree(nullptr);
}

TEST(RwLock, WritersExcludeEveryoneAndReadersSeeWholeWrites) {
  RwLock lock;
  // Two words a writer changes together: a reader that saw them differ ran beside a writer.
  int64_t first = 0;
  int64_t second = 0;
  std::atomic<bool> torn{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        ExclusiveLock hold(lock);
        first = first + 1;
        second = second + 1;
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        SharedLock hold(lock);
        if (first != second) {
          torn = true;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_FALSE(torn.load());
  EXPECT_EQ(first, 15000);
  EXPECT_EQ(second, 15000);
}

TEST(RwLock, ReadersShareItAndAWriterWaitsForThemToLeave) {
  RwLock lock;
  lock.LockShared();
  std::atomic<bool> second_reader_in{false};
  std::thread reader([&] {
    SharedLock hold(lock);
    second_reader_in = true;
  });
  reader.join();
  EXPECT_TRUE(second_reader_in.load());

  std::atomic<bool> writer_in{false};
  std::thread writer([&] {
    ExclusiveLock hold(lock);
    writer_in = true;
  });
  // The writer cannot get in while this thread reads; it sleeps until the last reader leaves.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(writer_in.load());
  lock.UnlockShared();
  writer.join();
  EXPECT_TRUE(writer_in.load());
}

TEST(ThreadSlot, EveryThreadStartsWithNullAndKeepsItsOwnValue) {
  ThreadSlot slot;
  ThreadSlot other;
  int here = 0;
  slot.Set(&here);
  EXPECT_EQ(slot.Get(), &here);
  EXPECT_EQ(other.Get(), nullptr);
  int there = 0;
  void* seen_first = &there;
  void* seen_after = nullptr;
  std::thread thread([&] {
    seen_first = slot.Get();
    slot.Set(&there);
    seen_after = slot.Get();
  });
  thread.join();
  EXPECT_EQ(seen_first, nullptr);
  EXPECT_EQ(seen_after, &there);
  EXPECT_EQ(slot.Get(), &here);
}

}  // namespace
}  // namespace luxara::platform

// The host callbacks' boundary counts each thread's calls on the line its number picks out of 64:
// threads made one after another and recording at once must not get the same line.
TEST(ThreadNumber, ThreadsMadeInTurnGetNumbersOfTheirOwnThatStay) {
  constexpr int kThreads = 8;
  std::vector<uint32_t> numbers(kThreads);
  std::vector<char> stayed(kThreads, 0);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      numbers[t] = luxara::platform::ThreadNumber();
      ready.fetch_add(1);
      // Alive together until every thread has drawn its number.
      while (ready.load() < kThreads) {
        std::this_thread::yield();
      }
      stayed[t] = luxara::platform::ThreadNumber() == numbers[t] ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  std::vector<bool> line_taken(64, false);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(stayed[t], 1) << "thread " << t;
    EXPECT_FALSE(line_taken[numbers[t] % 64]) << "thread " << t << " number " << numbers[t];
    line_taken[numbers[t] % 64] = true;
  }
}
