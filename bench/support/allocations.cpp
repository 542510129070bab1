#include "bench/support/allocations.h"

#include <cstdlib>
#include <new>

#include "bench/support/host_objects.h"
#include "utils/sharded_map.h"

namespace {

// Per thread: a benchmark of several threads counts what its own thread's path allocates, not
// what the benchmark library's other threads do meanwhile.
thread_local uint64_t allocations = 0;

}  // namespace

// Out of line, so that the compiler does not pair an inlined malloc with a delete expression.
__attribute__((noinline)) void* operator new(size_t size) {
  ++allocations;
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* memory) noexcept {
  std::free(memory);
}
__attribute__((noinline)) void operator delete(void* memory, size_t) noexcept {
  std::free(memory);
}

namespace luxara::bench {

uint64_t AllocationCount() {
  return allocations;
}

void ReportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_iter"] = benchmark::Counter(
      static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations()));
}

void MeasureSharedLockLookup(benchmark::State& state) {
  constexpr int64_t kEntries = 1000;
  static utils::ShardedMap<uint64_t, uint64_t> table;
  if (table.Size() == 0) {
    for (int64_t i = 0; i < kEntries; ++i) {
      table.Emplace(HandleOf(i), static_cast<uint64_t>(i));
    }
  }
  uint64_t sum = 0;
  const uint64_t before = AllocationCount();
  for (auto _ : state) {
    table.Find(HandleOf(17), [&](const uint64_t& value) { sum += value; });
  }
  ReportAllocations(state, before);
  benchmark::DoNotOptimize(sum);
}

}  // namespace luxara::bench
