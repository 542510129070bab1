/*
 * Exercises the hash, the single-key operations, iteration and the locking of ShardedMap. The map
 * hands values to callbacks instead of returning them, so the tests capture what a callback saw
 * and compare it afterwards. Single-threaded cases fix the contract first; the last test then runs
 * writers and readers together and checks the table once all of them have been joined.
 */
#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "utils/sharded_map.h"

namespace luxara::utils {
namespace {

TEST(ShardedMapHash, MatchesTheSharedTableFormulaOnKnownHandles) {
  // Values worked out independently with arbitrary-precision arithmetic.
  struct Case {
    uint64_t key;
    uint64_t hash;
    size_t submap;
  };
  // The hash adds the high and low halves of the 128-bit product of the key and the hash listed
  // for key 1: for key 2 the product is 0x1bcbf73a4c608b1d2, so the low half plus the carried 1
  // ends in d3. In each row the submap is the low four bits of hash>>8, hash>>16 and hash>>24
  // xored together; for key 1 that is 8 ^ 4 ^ 3 = 15.
  const Case cases[] = {
      {0x0, 0x0, 0},
      {0x1, 0xde5fb9d2630458e9ull, 15},
      {0x2, 0xbcbf73a4c608b1d3ull, 15},
      {0x10, 0xe5fb9d2630458e9dull, 11},
      {0x1234, 0xe68289b26b228123ull, 8},
      {0xdeadbeef, 0xac534ff28feedf36ull, 14},
      {0x7ff6a0001000, 0xc7c953cf9db66153ull, 10},
      {0xffffffffffffffffull, 0xffffffffffffffffull, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HandleHash{}(c.key), c.hash) << std::hex << c.key;
    // Takes the expected hash, not the computed one, so an error in the hash does not hide or
    // cause one in the submap choice.
    EXPECT_EQ(SubmapIndex(c.hash), c.submap) << std::hex << c.key;
    EXPECT_EQ((ShardedMap<uint64_t, int>::SubmapOf(c.key)), c.submap) << std::hex << c.key;
  }
}

TEST(ShardedMap, ChangesAndLookupsFollowTheirContracts) {
  ShardedMap<uint64_t, std::string> map;
  EXPECT_TRUE(map.Emplace(7, "seven"));
  EXPECT_FALSE(map.Emplace(7, "other"));  // an existing value is left alone

  std::string seen;
  EXPECT_TRUE(map.Find(7, [&](const std::string& value) { seen = value; }));
  EXPECT_EQ(seen, "seven");
  EXPECT_FALSE(map.Find(8, [&](const std::string&) { ADD_FAILURE() << "no value for 8"; }));

  EXPECT_TRUE(map.Modify(7, [](std::string& value) { value += "!"; }));
  EXPECT_FALSE(map.Modify(8, [](std::string&) { ADD_FAILURE() << "no value for 8"; }));

  std::vector<bool> inserted;
  // Upsert runs its callback in both cases: on the stored value when the key exists, and on a
  // default-constructed one when it was just inserted.
  map.Upsert(7, [&](std::string& value, bool is_new) {
    inserted.push_back(is_new);
    EXPECT_EQ(value, "seven!");
  });
  map.Upsert(9, [&](std::string& value, bool is_new) {
    inserted.push_back(is_new);
    EXPECT_TRUE(value.empty());
    value = "nine";
  });
  EXPECT_EQ(inserted, (std::vector<bool>{false, true}));
  EXPECT_EQ(map.Size(), 2u);

  std::string last;
  // The callback gets the value before it is removed, which is the last chance to read it.
  EXPECT_TRUE(map.Erase(7, [&](std::string& value) { last = value; }));
  EXPECT_EQ(last, "seven!");
  EXPECT_FALSE(map.Erase(7));
  EXPECT_FALSE(map.Contains(7));
  EXPECT_TRUE(map.Contains(9));
  EXPECT_EQ(map.Size(), 1u);
}

TEST(ShardedMap, ValuesKeepTheirAddressesWhileTheTableGrows) {
  ShardedMap<uint64_t, uint64_t> map;
  constexpr uint64_t kWatched = 0x1000;
  map.Emplace(kWatched, 42u);
  const uint64_t* before = nullptr;
  map.Find(kWatched, [&](const uint64_t& value) { before = &value; });

  // Starting at 1 keeps the watched key out of the loop: the first key added is 0x1040. The 20000
  // inserts are there to make the table grow around the watched entry.
  for (uint64_t key = 1; key <= 20000; ++key) {
    map.Emplace(kWatched + key * 0x40, key);
  }
  const uint64_t* after = nullptr;
  map.Find(kWatched, [&](const uint64_t& value) { after = &value; });
  EXPECT_EQ(after, before);
  EXPECT_EQ(*after, 42u);
}

TEST(ShardedMap, ForEachVisitsEveryEntryOnce) {
  ShardedMap<uint64_t, uint64_t> map;
  for (uint64_t key = 0; key < 500; ++key) {
    map.Emplace(key * 0x10000, key);
  }
  std::vector<int> visits(500, 0);
  // The value doubles as the index into visits, so a skipped entry leaves a 0 and a repeated one a
  // 2.
  map.ForEach([&](const uint64_t& key, const uint64_t& value) {
    EXPECT_EQ(key, value * 0x10000);
    ++visits[value];
  });
  EXPECT_EQ(visits, std::vector<int>(500, 1));
}

TEST(ShardedMap, WorksWhenBuiltInPlaceInsideAZeroedHeapBlock) {
  using Map = ShardedMap<uint64_t, int>;
  void* block = platform::HeapAllocZeroed(sizeof(Map) + 64);
  ASSERT_NE(block, nullptr);
  Map* map = new (block) Map();
  map->Emplace(3, 30);
  int value = 0;
  EXPECT_TRUE(map->Find(3, [&](const int& v) { value = v; }));
  EXPECT_EQ(value, 30);
  // Placement new needs an explicit destructor call, and it must come before the block is freed.
  map->~Map();
  platform::HeapFree(block);
}

TEST(ShardedMap, ConcurrentWritersAndReadersLeaveAConsistentTable) {
  // Each writer owns a key range: it inserts its keys, checks and bumps them, then erases the
  // odd ones; readers walk the table meanwhile. Run under the thread sanitizer too.
  ShardedMap<uint64_t, uint64_t> map;
  constexpr int kWriters = 4;
  constexpr uint64_t kKeysPerWriter = 2000;
  std::atomic<bool> writing{true};
  std::atomic<int> bad_values{0};

  auto writer = [&](int index) {
    // The writer's index fills the upper 32 bits, so ranges of 2000 keys cannot overlap and the
    // low 32 bits give i back to the readers.
    const uint64_t base = static_cast<uint64_t>(index) << 32;
    for (uint64_t i = 0; i < kKeysPerWriter; ++i) {
      map.Emplace(base + i, i);
    }
    for (uint64_t i = 0; i < kKeysPerWriter; ++i) {
      map.Modify(base + i, [](uint64_t& value) { value += 1; });
      if (!map.Find(base + i, [&](const uint64_t& value) {
            // Only this writer touches the key, so after its own Modify the value must be exactly
            // i + 1; a missing key is counted as bad too.
            if (value != i + 1) {
              bad_values.fetch_add(1);
            }
          })) {
        bad_values.fetch_add(1);
      }
    }
    for (uint64_t i = 1; i < kKeysPerWriter; i += 2) {
      map.Erase(base + i);
    }
  };
  auto reader = [&] {
    while (writing.load()) {
      map.ForEach([&](const uint64_t& key, const uint64_t& value) {
        const uint64_t i = key & 0xffffffffu;
        // A reader may arrive before or after the bump, so both values are valid; anything else is
        // a torn or misplaced value.
        if (value != i && value != i + 1) {
          bad_values.fetch_add(1);
        }
      });
      map.Size();
    }
  };

  std::vector<std::thread> writers;
  std::thread readers[2] = {std::thread(reader), std::thread(reader)};
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back(writer, w);
  }
  for (std::thread& t : writers) {
    t.join();
  }
  // Cleared only after the writers are joined, so the readers overlap all of their work; without
  // it the readers would loop forever and their join would hang.
  writing = false;
  for (std::thread& t : readers) {
    t.join();
  }

  EXPECT_EQ(bad_values.load(), 0);
  // Half of each writer's keys remain: 4 * 2000 / 2 = 4000.
  EXPECT_EQ(map.Size(), kWriters * kKeysPerWriter / 2);
  for (int w = 0; w < kWriters; ++w) {
    const uint64_t base = static_cast<uint64_t>(w) << 32;
    for (uint64_t i = 0; i < kKeysPerWriter; ++i) {
      EXPECT_EQ(map.Contains(base + i), i % 2 == 0) << w << ":" << i;
    }
  }
}

}  // namespace
}  // namespace luxara::utils
