// The add-on's attach against hosts that lack parts of the host interface. Each case runs in a
// fresh process (the fixture driver) that holds exactly the modules the case names, because the
// add-on searches the whole process for its host.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// An exit status of -1 means the driver could not be started or did not exit normally.
struct DriverRun {
  int exit_status = -1;
  std::vector<std::string> lines;
};

// The variant names the library file, and it is also the prefix of the lines the tests expect from
// that host, as in "full: RegisterAddon 18 module".
std::string HostLibrary(const std::string& variant) {
  return std::string(LUXARA_FIXTURE_HOST_DIR) + "/libluxara_fixture_host_" + variant + ".so";
}

// Builds one shell command: the environment assignments, the driver, a --module option for each
// host in the given order, and the add-on last. With hosts {"register_only", "full"} the driver
// gets the register_only library first, which is what the host search test relies on. An
// assignment such as LUXARA_FIXTURE_HOST_REJECT=1 stands before the command, so it holds for that
// one process and does not leak into later cases.
DriverRun RunDriver(const std::vector<std::string>& hosts, const std::string& environment) {
  std::string command = environment + " '" + LUXARA_FIXTURE_HOST_DRIVER + "'";
  for (const std::string& host : hosts) {
    command += " --module '" + HostLibrary(host) + "'";
  }
  // The pieces join at compile time, so LUXARA_ADDON_PATH must expand to a string literal.
  command += " '" LUXARA_ADDON_PATH "'";
  DriverRun run;
  // Only standard output is captured; what the driver writes to stderr goes to the test's own
  // stderr.
  FILE* output = popen(command.c_str(), "r");
  if (output == nullptr) {
    return run;
  }
  char line[1024];
  // fgets returns at most 1023 characters at a time, so a longer line would become several
  // entries. The last line may lack its newline, hence the check before pop_back.
  while (std::fgets(line, sizeof(line), output) != nullptr) {
    std::string text(line);
    if (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    run.lines.push_back(text);
  }
  // pclose waits for the command to end. A driver killed by a signal gives -1 here or a nonzero
  // code from the shell, so a crash is not mistaken for the 0 the tests require.
  const int status = pclose(output);
  run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The lines strictly between `from` and `to` (or the end), dropping the driver's own.
std::vector<std::string> HostLinesBetween(const std::vector<std::string>& lines,
                                          const std::string& from, const std::string& to) {
  std::vector<std::string> between;
  // A missing start marker gives an empty list, the same result as a marker with no host lines
  // after it.
  auto begin = std::find(lines.begin(), lines.end(), from);
  if (begin == lines.end()) {
    return between;
  }
  // If the end marker is not found, the range runs to the last line. An empty marker therefore
  // means "to the end", unless the output has a blank line, where it would stop.
  auto end = std::find(begin + 1, lines.end(), to);
  std::copy_if(begin + 1, end, std::back_inserter(between),
               [](const std::string& line) { return line.rfind("driver: ", 0) != 0; });
  return between;
}

// Matches attach steps only. "full: RegisterEvent 74" contains ": Register", while "full:
// UnregisterEvent 74" does not, because its colon and space are followed by "Un". Asking for the
// ImGui table counts as an attach step too.
bool IsRegistration(const std::string& line) {
  return line.find(": Register") != std::string::npos ||
         line.find(": GetImGuiFunctionTable") != std::string::npos;
}

// The environment is a shell assignment put before the driver's command, or an empty string for
// none.
struct FailureCase {
  const char* name;
  std::vector<std::string> hosts;
  const char* environment;
  // Every host call the attach made before it gave up, in order.
  std::vector<std::string> calls_before_failure;
  // Whether the detach that follows must unregister the add-on.
  bool detach_unregisters;
};

class AttachFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AttachFailure, StopsBeforeAnyOtherStepAndDetachesHarmlessly) {
  const FailureCase& c = GetParam();
  const DriverRun run = RunDriver(c.hosts, c.environment);
  // The driver exits with 0 even when the attach fails; the outcome is read from its "driver:
  // attach failed" line.
  ASSERT_EQ(run.exit_status, 0) << ::testing::PrintToString(run.lines);
  ASSERT_FALSE(run.lines.empty());
  EXPECT_EQ(run.lines.back(), "driver: unloaded");

  // Compares the whole list in order, so an additional host call before the failure breaks the
  // test as much as a missing one.
  EXPECT_THAT(HostLinesBetween(run.lines, "driver: loading", "driver: attach failed"),
              ElementsAreArray(c.calls_before_failure));

  const std::vector<std::string> detach =
      HostLinesBetween(run.lines, "driver: attach failed", "driver: unloaded");
  EXPECT_TRUE(std::none_of(detach.begin(), detach.end(), IsRegistration))
      << ::testing::PrintToString(detach);
  // This looks for the full host's line only. A case that expects another variant to be
  // unregistered needs a check of its own, like the no_imgui test below.
  const bool unregistered =
      std::find(detach.begin(), detach.end(), "full: UnregisterAddon module") != detach.end();
  EXPECT_EQ(unregistered, c.detach_unregisters) << ::testing::PrintToString(detach);
}

// The first four cases find no usable host, so there is nothing to call on detach. In the last two
// a host was found, and the detach unregisters the add-on even where the host refused it.
INSTANTIATE_TEST_SUITE_P(
    Hosts, AttachFailure,
    ::testing::Values(
        FailureCase{"NoHostInProcess", {}, "", {}, false},
        FailureCase{"OnlyRegisterAddonExported", {"register_only"}, "", {}, false},
        FailureCase{"OnlyUnregisterAddonExported", {"unregister_only"}, "", {}, false},
        // Two modules in the global scope, each with one half: no module exports both, and the
        // main program, whose handle reaches every global symbol, is no host either.
        FailureCase{"HalvesInTwoGlobalModules",
                    {"register_only", "unregister_only"},
                    "LUXARA_FIXTURE_DRIVER_GLOBAL=1",
                    {},
                    false},
        FailureCase{"HostRefusesAddon",
                    {"full"},
                    "LUXARA_FIXTURE_HOST_REJECT=1",
                    {"full: RegisterAddon 18 module"},
                    true},
        FailureCase{"HostHasNoImGuiTable",
                    {"full"},
                    "LUXARA_FIXTURE_HOST_NO_IMGUI=1",
                    {"full: RegisterAddon 18 module", "full: GetImGuiFunctionTable 19250"},
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// This host does not export GetImGuiFunctionTable at all, so no such call shows up in its lines.
// With the HostHasNoImGuiTable case the call does reach the host and is answered without a table.
// Both fail after RegisterAddon, so both must unregister.
TEST(AttachFailure, HostWithoutImGuiExportIsRefusedAfterRegistering) {
  const DriverRun run = RunDriver({"no_imgui"}, "");
  ASSERT_EQ(run.exit_status, 0);
  EXPECT_THAT(HostLinesBetween(run.lines, "driver: loading", "driver: attach failed"),
              ElementsAreArray({"no_imgui: RegisterAddon 18 module"}));
  EXPECT_THAT(HostLinesBetween(run.lines, "driver: attach failed", "driver: unloaded"),
              ::testing::Contains("no_imgui: UnregisterAddon module"));
}

// A host is the first module exporting both functions: one that exports only one of them is
// passed over, even when it comes first.
TEST(HostSearch, SkipsAModuleExportingOnlyOneOfTheTwoFunctions) {
  for (const char* partial : {"register_only", "unregister_only"}) {
    const DriverRun run = RunDriver({partial, "full"}, "");
    ASSERT_EQ(run.exit_status, 0) << partial;
    EXPECT_THAT(run.lines, ::testing::Contains("driver: attach succeeded")) << partial;
    // Lines from the partial host begin with its name and a colon; a single one would mean the
    // add-on had called into it.
    const std::string prefix = std::string(partial) + ":";
    EXPECT_TRUE(std::none_of(run.lines.begin(), run.lines.end(), [&](const std::string& line) {
      return line.rfind(prefix, 0) == 0;
    })) << ::testing::PrintToString(run.lines);
    EXPECT_THAT(run.lines, ::testing::Contains("full: RegisterAddon 18 module")) << partial;
  }
}

// Missing event functions do not fail the attach, whereas a missing ImGui export does. The first
// two calls are the same as with a full host.
TEST(HostWithoutEventFunctions, AttachesAndDetachesWithoutEvents) {
  const DriverRun run = RunDriver({"no_events"}, "");
  ASSERT_EQ(run.exit_status, 0) << ::testing::PrintToString(run.lines);
  const std::vector<std::string> attach =
      HostLinesBetween(run.lines, "driver: loading", "driver: attach succeeded");
  ASSERT_GE(attach.size(), 2u) << ::testing::PrintToString(run.lines);
  EXPECT_EQ(attach[0], "no_events: RegisterAddon 18 module");
  EXPECT_EQ(attach[1], "no_events: GetImGuiFunctionTable 19250");
  const std::vector<std::string> detach =
      HostLinesBetween(run.lines, "driver: attach succeeded", "driver: unloaded");
  EXPECT_THAT(detach, ::testing::Contains("no_events: UnregisterAddon module"));
  EXPECT_EQ(run.lines.back(), "driver: unloaded");
}

// Every event the attach registers, the detach unregisters, and the add-on is unregistered
// after the mod's own handlers.
TEST(FullHost, DetachUnregistersWhatAttachRegistered) {
  const DriverRun run = RunDriver({"full"}, "");
  ASSERT_EQ(run.exit_status, 0) << ::testing::PrintToString(run.lines);
  const std::vector<std::string> attach =
      HostLinesBetween(run.lines, "driver: loading", "driver: attach succeeded");
  const std::vector<std::string> detach =
      HostLinesBetween(run.lines, "driver: attach succeeded", "driver: unloaded");
  ASSERT_GE(attach.size(), 3u) << ::testing::PrintToString(run.lines);
  EXPECT_EQ(attach[0], "full: RegisterAddon 18 module");
  EXPECT_EQ(attach[1], "full: GetImGuiFunctionTable 19250");
  // 74 is the number of the present event.
  EXPECT_THAT(attach, ::testing::Contains("full: RegisterEvent 74"));

  std::vector<std::string> registered;
  std::vector<std::string> unregistered;
  for (const std::string& line : attach) {
    if (line.rfind("full: RegisterEvent ", 0) == 0) {
      // sizeof counts the literal's terminating null, so subtracting 1 gives the prefix length of
      // 20, and "full: RegisterEvent 74" leaves "74".
      registered.push_back(line.substr(sizeof("full: RegisterEvent ") - 1));
    }
  }
  for (const std::string& line : detach) {
    if (line.rfind("full: UnregisterEvent ", 0) == 0) {
      unregistered.push_back(line.substr(sizeof("full: UnregisterEvent ") - 1));
    }
  }
  // The order is free but the counts are not: an event registered twice has to be unregistered
  // twice.
  EXPECT_THAT(unregistered, ::testing::UnorderedElementsAreArray(registered));
  EXPECT_THAT(detach, ::testing::Contains("full: UnregisterAddon module"));
  // The empty end marker takes in the rest of the output, so a host call made after the unload
  // would show up here.
  EXPECT_THAT(HostLinesBetween(run.lines, "driver: unloaded", ""), IsEmpty());
}

}  // namespace
