// The host search over a scripted module list: which module is taken, and how far it looks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/binding.h"

namespace {

using luxara::platform::ModuleHandle;

// A scripted process: module i exports the names in exports[i]; the enumeration reports
// `reported` modules (more than it lists, to model a list the buffer cannot hold) or fails.
struct FakeProcess {
  std::vector<std::vector<std::string>> exports;
  int reported = 0;
  bool fails = false;
};

FakeProcess* process = nullptr;
int modules_examined = 0;

ModuleHandle HandleOf(size_t index) {
  return reinterpret_cast<ModuleHandle>(index + 1);
}

int Enumerate(ModuleHandle* modules, int capacity) {
  if (process->fails) {
    return -1;
  }
  for (int i = 0; i < capacity && i < static_cast<int>(process->exports.size()); ++i) {
    modules[i] = HandleOf(static_cast<size_t>(i));
  }
  return process->reported;
}

void* FindSymbol(ModuleHandle module, const char* name) {
  const size_t index = reinterpret_cast<size_t>(module) - 1;
  ++modules_examined;
  for (const std::string& exported : process->exports.at(index)) {
    if (exported == name) {
      return module;
    }
  }
  return nullptr;
}

const std::vector<std::string> kHost = {"ReShadeRegisterAddon", "ReShadeUnregisterAddon"};
const std::vector<std::string> kRegisterOnly = {"ReShadeRegisterAddon"};
const std::vector<std::string> kUnregisterOnly = {"ReShadeUnregisterAddon"};
const std::vector<std::string> kPlain = {"main"};

// `count` plain modules with `module` at `index`.
FakeProcess ProcessWith(size_t count, size_t index, const std::vector<std::string>& module) {
  FakeProcess fake;
  fake.exports.assign(count, kPlain);
  fake.exports.at(index) = module;
  fake.reported = static_cast<int>(count);
  return fake;
}

struct SearchCase {
  const char* name;
  FakeProcess process;
  // Index of the module taken as host, or -1 for none.
  int expected;
};

class HostSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(HostSearch, TakesTheFirstModuleExportingBothFunctionsWithinTheFirst1024) {
  FakeProcess fake = GetParam().process;
  process = &fake;
  const ModuleHandle found = luxara::host::SearchHostModule(Enumerate, FindSymbol);
  const ModuleHandle expected =
      GetParam().expected < 0 ? nullptr : HandleOf(static_cast<size_t>(GetParam().expected));
  EXPECT_EQ(found, expected);
}

FakeProcess TwoHostsAfterPartials() {
  FakeProcess fake;
  fake.exports = {kPlain, kRegisterOnly, kUnregisterOnly, kHost, kHost};
  fake.reported = 5;
  return fake;
}

FakeProcess FailingEnumeration() {
  FakeProcess fake = ProcessWith(3, 0, kHost);
  fake.fails = true;
  return fake;
}

INSTANTIATE_TEST_SUITE_P(
    Processes, HostSearch,
    ::testing::Values(SearchCase{"HostFirst", ProcessWith(4, 0, kHost), 0},
                      SearchCase{"PartialsSkippedFirstHostTaken", TwoHostsAfterPartials(), 3},
                      SearchCase{"OnlyRegisterAddon", ProcessWith(4, 2, kRegisterOnly), -1},
                      SearchCase{"OnlyUnregisterAddon", ProcessWith(4, 2, kUnregisterOnly), -1},
                      SearchCase{"NoModules", FakeProcess{}, -1},
                      SearchCase{"EnumerationFails", FailingEnumeration(), -1},
                      SearchCase{"HostIsModule1024", ProcessWith(1500, 1023, kHost), 1023},
                      SearchCase{"HostIsModule1025", ProcessWith(1500, 1024, kHost), -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostSearchLimit, ExaminesAtMost1024ModulesOfALongerList) {
  FakeProcess fake = ProcessWith(3000, 2999, kHost);
  process = &fake;
  modules_examined = 0;
  EXPECT_EQ(luxara::host::SearchHostModule(Enumerate, FindSymbol), nullptr);
  // One lookup per plain module: it lacks the first of the two functions.
  EXPECT_EQ(modules_examined, luxara::host::kMaxModulesSearched);
}

// A unit-test process holds no host: every wrapper must stay inert rather than fail.
TEST(NoHost, WrappersDoNothing) {
  EXPECT_EQ(luxara::host::FindHostModule(), nullptr);
  EXPECT_EQ(luxara::host::HostFunction("ReShadeLogMessage"), nullptr);
  char value[8] = "keep";
  size_t size = sizeof(value);
  EXPECT_FALSE(luxara::host::GetConfigValue("luxara", "ToneMapType", value, &size));
  EXPECT_STREQ(value, "keep");
  EXPECT_EQ(size, sizeof(value));
  luxara::host::LogMessage(luxara::host::kLogInfo, "nowhere");
  luxara::host::RegisterEventErased<reshade::api::addon_event::present>(&size);
  luxara::host::UnregisterEventErased<reshade::api::addon_event::present>(&size);
}

}  // namespace

namespace {

// The entry point's instance argument names the add-on for the life of the process; later
// callers (the wrappers pass nothing) must not replace it.
TEST(AddonModule, KeepsTheFirstHandleItWasGiven) {
  int first = 0;
  int second = 0;
  EXPECT_EQ(luxara::host::AddonModule(&first), &first);
  EXPECT_EQ(luxara::host::AddonModule(&second), &first);
  EXPECT_EQ(luxara::host::AddonModule(), &first);
}

}  // namespace
