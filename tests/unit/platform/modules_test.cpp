/*
 * Checks the platform layer's module calls against what the dynamic loader itself reports.
 * MainProgram and Libc obtain reference handles straight from dlopen and dladdr, and the tests
 * compare module names, symbol lookups and the enumeration with them. Both helpers give back the
 * reference they took, so the handles serve as identities and the tests own nothing.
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

ModuleHandle MainProgram() {
  // A null path asks for the main program, which stays loaded for the life of the process, so the
  // handle still identifies it after the dlclose.
  void* handle = dlopen(nullptr, RTLD_LAZY);
  dlclose(handle);
  return handle;
}

// The C library as the module list names it: the loaded module that holds getpid.
ModuleHandle Libc() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&getpid), &info) == 0) {
    return nullptr;
  }
  // RTLD_NOLOAD yields a handle just when that file is already loaded, so the lookup cannot bring
  // in a second copy.
  void* handle = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) {
    dlclose(handle);
  }
  return handle;
}

std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) ? resolved : "";
}

TEST(Modules, AModuleIsNamedByItsFileAndFindsItsSymbols) {
  EXPECT_EQ(ModuleFileName(MainProgram()), RealPath("/proc/self/exe"));

  ModuleHandle libc = Libc();
  ASSERT_NE(libc, nullptr);
  EXPECT_NE(libc, MainProgram());
  EXPECT_NE(ModuleFileName(libc).find("libc.so"), std::string::npos) << ModuleFileName(libc);
  EXPECT_EQ(FindSymbol(libc, "getpid"), reinterpret_cast<void*>(&getpid));
}

TEST(Modules, EnumerationListsLoadedModulesInLoadOrderWithinCapacity) {
  std::vector<ModuleHandle> all(1024, nullptr);
  const int count = EnumerateModules(all.data(), static_cast<int>(all.size()));
  ASSERT_GE(count, 2);
  ASSERT_LE(count, 1024);
  all.resize(count);
  EXPECT_EQ(all.front(), MainProgram());
  ModuleHandle libc = Libc();
  EXPECT_NE(std::find(all.begin(), all.end(), libc), all.end());
  for (ModuleHandle module : all) {
    EXPECT_FALSE(ModuleFileName(module).empty());
  }

  // A short buffer gets the first modules only; the total is still reported.
  ModuleHandle sentinel = reinterpret_cast<ModuleHandle>(0x1);
  // Capacity 1 covers the first element alone; the sentinel after it would change if the call
  // wrote past its limit.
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
