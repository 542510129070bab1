// The add-on loaded and unloaded again and again in one process, as a host that reloads add-ons
// does: what each cycle leaves behind in kernel handles and committed memory.
#include <windows.h>
// <windows.h> first: <psapi.h> relies on its types.
#include <psapi.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/windows/check.h"
#include "tests/windows/checks.h"

namespace luxara::windows_test {
namespace {

constexpr int kWarmUp = 3;
constexpr int kCycles = 100;
// The statically linked runtime's thread-safe statics keep two kernel handles per load that no
// call releases at detach (README, "Installing on Windows").
constexpr DWORD kRuntimeHandlesPerLoad = 2;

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

bool Cycle(const std::wstring& addon_path) {
  HMODULE addon = LoadLibraryW(addon_path.c_str());
  return addon != nullptr && FreeLibrary(addon) != FALSE;
}

}  // namespace

void RunSoakChecks(const std::wstring& addon_path) {
  for (int i = 0; i < kWarmUp; ++i) {
    if (!Check(Cycle(addon_path), "the add-on loads and unloads again")) {
      return;
    }
  }
  const Usage before = Measure();
  bool cycled = true;
  for (int i = 0; i < kCycles && cycled; ++i) {
    cycled = Cycle(addon_path);
  }
  const Usage after = Measure();
  Check(cycled, std::to_string(kCycles) + " loads and unloads of the add-on succeed");
  std::printf(
      "note %d loads and unloads: %lu handles before, %lu after; %zu bytes committed "
      "before, %zu after\n",
      kCycles, static_cast<unsigned long>(before.handles),
      static_cast<unsigned long>(after.handles), before.committed, after.committed);
  Check(after.handles <= before.handles + kCycles * kRuntimeHandlesPerLoad,
        "loading and unloading the add-on leaves no kernel handle behind but the runtime's two");
  Check(after.committed <= before.committed + kCycles * 4096,
        "loading and unloading the add-on leaves less than a page of memory per cycle");
}

}  // namespace luxara::windows_test
