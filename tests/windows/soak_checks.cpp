// The add-on loaded and unloaded again and again in one process, as a host that reloads add-ons
// does: what each cycle leaves behind in kernel handles and committed memory, for loads the host
// accepts and for loads whose attach it refuses.
#include <windows.h>
// <windows.h> first: <psapi.h> relies on its types.
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/windows/check.h"
#include "tests/windows/checks.h"
#include "tests/windows/fake_host.h"

namespace luxara::windows_test {
namespace {

constexpr int kWarmUp = 3;
constexpr int kCycles = 200;
// Committed memory may move by a few pages as the process heap grows and compacts; a cycle that
// kept anything of its own would show up as a steady climb well past this.
constexpr size_t kCommittedSlackBytes = 64 * 1024;

struct Usage {
  DWORD handles = 0;
  size_t committed = 0;
};

// Open kernel handles of this process. Wine's GetProcessHandleCount reports none, so every handle
// value the process could hold is asked for instead.
DWORD CountHandles() {
  DWORD count = 0;
  for (uintptr_t value = 4; value < (1u << 20); value += 4) {
    DWORD flags = 0;
    count += GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1 : 0;
  }
  return count;
}

Usage Measure() {
  Usage usage;
  usage.handles = CountHandles();
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
    usage.committed = counters.PagefileUsage;
  }
  return usage;
}

// One load and unload. A refused attach fails the load itself: the system has then run the
// detach and unloaded the DLL already.
bool Cycle(const std::wstring& addon_path, bool accepted) {
  HMODULE addon = LoadLibraryW(addon_path.c_str());
  // The host's record of calls would grow with every cycle: only the add-on's own use counts.
  Record() = {};
  if (!accepted) {
    return addon == nullptr;
  }
  return addon != nullptr && FreeLibrary(addon) != FALSE;
}

void SoakCycles(const std::wstring& addon_path, bool accepted) {
  const std::string kind = accepted ? "accepted" : "refused";
  AcceptAddons() = accepted;
  for (int i = 0; i < kWarmUp; ++i) {
    if (!Check(Cycle(addon_path, accepted),
               "a load and unload the host " + kind + " goes as the host expects")) {
      AcceptAddons() = true;
      return;
    }
  }
  const Usage before = Measure();
  bool cycled = true;
  for (int i = 0; i < kCycles && cycled; ++i) {
    cycled = Cycle(addon_path, accepted);
  }
  const Usage after = Measure();
  AcceptAddons() = true;
  Check(cycled, std::to_string(kCycles) + " " + kind + " loads and unloads of the add-on succeed");
  std::printf(
      "note %d %s loads and unloads: %lu handles before, %lu after; %zu bytes committed before, "
      "%zu after (%+.0f per cycle)\n",
      kCycles, kind.c_str(), static_cast<unsigned long>(before.handles),
      static_cast<unsigned long>(after.handles), before.committed, after.committed,
      (static_cast<double>(after.committed) - static_cast<double>(before.committed)) / kCycles);
  Check(after.handles <= before.handles,
        kind + " loads and unloads of the add-on leave no kernel handle behind");
  Check(after.committed <= before.committed + kCommittedSlackBytes,
        kind + " loads and unloads of the add-on leave no committed memory behind");
}

}  // namespace

void RunSoakChecks(const std::wstring& addon_path) {
  SoakCycles(addon_path, true);
  SoakCycles(addon_path, false);
}

}  // namespace luxara::windows_test
