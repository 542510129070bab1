// Lookups in the sharded tables that the trackers consult on every bind and draw: one thread,
// and several threads reading while one keeps inserting and erasing, as the game's recording
// threads do while it creates and destroys objects.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/host_objects.h"
#include "utils/sharded_map.h"

namespace {

using Table = luxara::utils::ShardedMap<uint64_t, uint64_t>;

// Host handles are addresses: spaced, aligned, never small consecutive numbers.
using luxara::bench::HandleOf;

Table& FilledTable(int64_t entries) {
  static Table table;
  static int64_t filled = 0;
  for (; filled < entries; ++filled) {
    table.Emplace(HandleOf(filled), static_cast<uint64_t>(filled));
  }
  return table;
}

void BM_FindPresent(benchmark::State& state) {
  const int64_t entries = state.range(0);
  const Table& table = FilledTable(entries);
  int64_t i = 0;
  uint64_t sum = 0;
  for (auto _ : state) {
    table.Find(HandleOf(i), [&](const uint64_t& value) { sum += value; });
    i = (i + 7919) % entries;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FindPresent)->Arg(1000)->Arg(100000);

void BM_FindWhileOthersChange(benchmark::State& state) {
  constexpr int64_t kEntries = 100000;
  Table& table = FilledTable(kEntries);
  int64_t i = state.thread_index() * 104729;
  uint64_t sum = 0;
  for (auto _ : state) {
    if (state.thread_index() == 0) {
      // One writer churns handles past the filled range.
      const uint64_t handle = HandleOf(kEntries + (i % 1024));
      table.Emplace(handle, 1u);
      table.Erase(handle);
    } else {
      table.Find(HandleOf(i % kEntries), [&](const uint64_t& value) { sum += value; });
    }
    i += 7919;
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_FindWhileOthersChange)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
