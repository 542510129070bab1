// The add-on loaded and unloaded again and again in one process, as a host that reloads add-ons
// does: after every cycle nothing of it may stay behind (descriptors, named shared-memory
// objects, memory), and two copies loaded and unloaded in alternating orders keep exactly one
// registration of each handler with the host.
#include <dirent.h>
#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUXARA_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LUXARA_SANITIZED 1
#endif
// The sanitizers' runtimes map memory of their own for every library loaded (shadow, module
// records) and keep the heap themselves: mappings and heap are compared in the plain build only.
#if defined(LUXARA_SANITIZED)
constexpr bool kComparesMemory = false;
#else
constexpr bool kComparesMemory = true;
#endif

#include "sim/host/sim_host.h"

namespace {

namespace fs = std::filesystem;

struct Resources {
  int descriptors = 0;
  int memory_files = 0;  // mapped named objects of the registry and the platform layer
  int mappings = 0;
  size_t heap_bytes = 0;
};

int CountDescriptors() {
  int count = 0;
  if (DIR* directory = opendir("/proc/self/fd")) {
    while (readdir(directory) != nullptr) {
      ++count;
    }
    closedir(directory);
  }
  return count;
}

size_t HeapBytesInUse() {
  return mallinfo2().uordblks;
}

Resources Measure() {
  Resources resources;
  resources.descriptors = CountDescriptors();
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    ++resources.mappings;
    resources.memory_files += line.find("/memfd:") != std::string::npos ? 1 : 0;
  }
  resources.heap_bytes = HeapBytesInUse();
  return resources;
}

std::string Report(const char* when, const Resources& r) {
  char text[160];
  std::snprintf(text, sizeof text,
                "%s: %d descriptors, %d memory files, %d mappings, %zu heap bytes", when,
                r.descriptors, r.memory_files, r.mappings, r.heap_bytes);
  return text;
}

fs::path CopyAddon(const char* name) {
  const fs::path directory = fs::path(LUXARA_TEST_OUTPUT_DIR);
  fs::create_directories(directory);
  const fs::path target = directory / name;
  fs::remove(target);
  fs::copy_file(LUXARA_ADDON_PATH, target);
  return target;
}

class LoadUnloadSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    luxara::sim::ResetHost();
    luxara::sim::SetConfigPath("");
  }
  void TearDown() override { luxara::sim::ResetHost(); }
};

std::multiset<uint32_t> RegisteredEvents() {
  std::multiset<uint32_t> events;
  for (const luxara::sim::EventRegistration& r : luxara::sim::EventRegistrations()) {
    events.insert(static_cast<uint32_t>(r.event));
  }
  return events;
}

// Every handler registered with the host lies in a copy that is loaded.
void ExpectHandlersInLoadedCopies(const std::vector<luxara::sim::LoadedAddon>& loaded) {
  for (const luxara::sim::EventRegistration& r : luxara::sim::EventRegistrations()) {
    EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(),
                            [&](const auto& addon) { return addon.Contains(r.callback); }))
        << "a handler of event " << static_cast<uint32_t>(r.event) << " is in no loaded copy";
  }
}

void Unload(const luxara::sim::LoadedAddon& addon) {
  const luxara::sim::UnloadOutcome unload = luxara::sim::UnloadAddon(addon);
  ASSERT_TRUE(unload.unloaded);
  ASSERT_EQ(unload.stale_event_callbacks, 0u);
  ASSERT_EQ(unload.stale_overlays, 0u);
}

constexpr int kCycles = 1000;
// Warm-up cycles before the first measurement: the loader, the sanitizers and the C library keep
// caches of their own the first times a library is loaded.
constexpr int kWarmUp = 20;
// What may be left per cycle, on average. The registry's participants and event entries are shared
// between copies through raw pointers, so none is ever freed, but a later load takes over those
// of a load that has gone away: a thousand loads leave no more than one load does.
constexpr size_t kKeptBytesPerCycle = 64;

TEST_F(LoadUnloadSoak, AThousandLoadsLeaveNothingBehind) {
  const std::string path = LUXARA_ADDON_PATH;
  auto cycle = [&] {
    const luxara::sim::LoadOutcome outcome = luxara::sim::LoadAddon(path);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    ASSERT_NO_FATAL_FAILURE(Unload(outcome.addon));
    // The host keeps its log lines and call trace in memory: start each cycle without them.
    luxara::sim::ResetHost();
  };
  for (int i = 0; i < kWarmUp; ++i) {
    ASSERT_NO_FATAL_FAILURE(cycle());
  }
  const Resources before = Measure();
  for (int i = 0; i < kCycles; ++i) {
    ASSERT_NO_FATAL_FAILURE(cycle());
  }
  const Resources after = Measure();
  std::printf("%s\n%s\n", Report("before", before).c_str(), Report("after", after).c_str());
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.memory_files, before.memory_files);
  if (kComparesMemory) {
    EXPECT_EQ(after.mappings, before.mappings);
    EXPECT_LE(after.heap_bytes, before.heap_bytes + kCycles * kKeptBytesPerCycle);
  }
  EXPECT_TRUE(luxara::sim::EventRegistrations().empty());
  EXPECT_TRUE(luxara::sim::Overlays().empty());
}

// Two copies of the add-on (two files, as two add-ons built on the framework are), loaded in one
// order and unloaded in the same or the other; the one left over owns the shared utilities and
// registers exactly what one copy alone registers.
TEST_F(LoadUnloadSoak, TwoCopiesInAlternatingOrdersHandOverCleanly) {
  const fs::path paths[2] = {CopyAddon("first-copy.addon64"), CopyAddon("second-copy.addon64")};
  std::multiset<uint32_t> alone;
  {
    const luxara::sim::LoadOutcome outcome = luxara::sim::LoadAddon(paths[0].string());
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    alone = RegisteredEvents();
    ASSERT_NO_FATAL_FAILURE(Unload(outcome.addon));
  }
  constexpr int kRounds = 100;
  Resources before;
  // The first rounds warm up, as in the test above: they see both files loaded for the first time.
  for (int round = -kWarmUp; round < kRounds; ++round) {
    if (round == 0) {
      before = Measure();
    }
    // Rounds go through the four orders: first loaded first or second, and unloaded first-in
    // first-out or last-in first-out.
    const int first = (round + kWarmUp) % 2;
    const bool first_in_first_out = ((round + kWarmUp) / 2) % 2 == 0;
    std::vector<luxara::sim::LoadedAddon> loaded;
    for (int i : {first, 1 - first}) {
      const luxara::sim::LoadOutcome outcome = luxara::sim::LoadAddon(paths[i].string());
      ASSERT_TRUE(outcome.loaded) << outcome.error;
      loaded.push_back(outcome.addon);
    }
    ExpectHandlersInLoadedCopies(loaded);
    const size_t leaving = first_in_first_out ? 0 : 1;
    ASSERT_NO_FATAL_FAILURE(Unload(loaded[leaving]));
    loaded.erase(loaded.begin() + static_cast<std::ptrdiff_t>(leaving));
    ExpectHandlersInLoadedCopies(loaded);
    EXPECT_EQ(RegisteredEvents(), alone) << "round " << round;
    ASSERT_NO_FATAL_FAILURE(Unload(loaded[0]));
    EXPECT_TRUE(luxara::sim::EventRegistrations().empty()) << "round " << round;
    // The host keeps its log lines and call trace in memory: start each cycle without them.
    luxara::sim::ResetHost();
  }
  const Resources after = Measure();
  std::printf("%s\n%s\n", Report("before", before).c_str(), Report("after", after).c_str());
  EXPECT_EQ(after.descriptors, before.descriptors);
  EXPECT_EQ(after.memory_files, before.memory_files);
  if (kComparesMemory) {
    EXPECT_EQ(after.mappings, before.mappings);
    EXPECT_LE(after.heap_bytes, before.heap_bytes + 2 * kRounds * kKeptBytesPerCycle);
  }
}

}  // namespace
