/*
 * Checks the platform layer's module queries against what the dynamic loader and libc report for
 * the running process. Two known modules serve as references: the test program, reached through a
 * variable of its own, and libc, reached through the address of getpid. Their handles are then
 * compared with the enumeration and passed to the file name and symbol lookups.
 */
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace luxara::platform {
namespace {

int anchor_in_test_program = 0;

// Closing only drops the reference that dlopen took. The main program stays loaded, so the handle
// value remains good for comparison.
ModuleHandle MainProgram() {
  void* handle = dlopen(nullptr, RTLD_LAZY);
  dlclose(handle);
  return handle;
}

// Symbolic links are resolved, so /proc/self/exe becomes the path of the executable. A failed
// lookup gives an empty string.
std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? resolved : "";
}

TEST(Modules, AnAddressIsFoundInTheModuleThatHoldsIt) {
  EXPECT_EQ(ModuleContaining(&anchor_in_test_program), MainProgram());
  EXPECT_EQ(ModuleFileName(MainProgram()), RealPath("/proc/self/exe"));

  ModuleHandle libc = ModuleContaining(reinterpret_cast<const void*>(&getpid));
  ASSERT_NE(libc, nullptr);
  EXPECT_NE(libc, MainProgram());
  EXPECT_NE(ModuleFileName(libc).find("libc.so"), std::string::npos) << ModuleFileName(libc);
  EXPECT_EQ(FindSymbol(libc, "getpid"), reinterpret_cast<void*>(&getpid));
}

TEST(Modules, EnumerationListsLoadedModulesInLoadOrderWithinCapacity) {
  std::vector<ModuleHandle> all(1024, nullptr);
  const int count = EnumerateModules(all.data(), static_cast<int>(all.size()));
  ASSERT_GE(count, 2);
  // The total may exceed the buffer, so it is bounded before the resize, which would otherwise
  // append null handles.
  ASSERT_LE(count, 1024);
  all.resize(count);
  EXPECT_EQ(all.front(), MainProgram());
  ModuleHandle libc = ModuleContaining(reinterpret_cast<const void*>(&getpid));
  EXPECT_NE(std::find(all.begin(), all.end(), libc), all.end());
  for (ModuleHandle module : all) {
    EXPECT_FALSE(ModuleFileName(module).empty());
  }

  // A short buffer gets the first modules only; the total is still reported.
  ModuleHandle sentinel = reinterpret_cast<ModuleHandle>(0x1);
  ModuleHandle short_list[2] = {nullptr, sentinel};
  EXPECT_EQ(EnumerateModules(short_list, 1), count);
  EXPECT_EQ(short_list[0], all.front());
  EXPECT_EQ(short_list[1], sentinel);
}

TEST(Modules, MissingThingsGiveNull) {
  EXPECT_EQ(FindSymbol(nullptr, "getpid"), nullptr);
  EXPECT_EQ(FindSymbol(MainProgram(), nullptr), nullptr);
  EXPECT_EQ(FindSymbol(MainProgram(), "luxara_no_such_symbol"), nullptr);
  EXPECT_EQ(ModuleFileName(nullptr), "");
  EXPECT_EQ(ProcessId(), static_cast<uint32_t>(getpid()));
}

}  // namespace
}  // namespace luxara::platform
