// What the benchmarks measure beside their paths: the allocations made per iteration, through a
// counting global operator new, and the reference they are compared with, one bare shared-lock
// lookup in the sharded map.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>

namespace luxara::bench {

// Allocations through operator new on this thread since it started.
uint64_t AllocationCount();

// Sets the benchmark's "allocs_per_iter" counter from the count taken before its loop.
void ReportAllocations(benchmark::State& state, uint64_t before);

// The loop of one shared-lock lookup in a sharded map of a thousand entries.
void MeasureSharedLockLookup(benchmark::State& state);

}  // namespace luxara::bench
