// The simulation host's exported functions as an add-on reaches them: looked up by name in the
// process, called with the host's argument conventions.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/events.h"
#include "host/exports.h"
#include "sim/host/sim_host.h"

namespace {

using reshade::api::addon_event;
namespace exports = reshade::exports;

// The lookup goes through the process's dynamic symbols, so a function that is not exported gives
// null here even if it is linked in. Fn has to be the pointer type that matches the name, since
// the cast checks nothing.
template <typename Fn>
Fn Export(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

// One file per test, so that tests run in parallel never share one.
std::string OutputPath(const std::string& extension) {
  std::filesystem::create_directories(LUXARA_TEST_OUTPUT_DIR);
  // This works only while a test is running, as there is no current test otherwise. Names of
  // parameterized tests contain a slash, as in "…/TooSmall", which would be taken for a directory,
  // so it becomes an underscore.
  std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return std::string(LUXARA_TEST_OUTPUT_DIR) + "/host_functions_" + name + extension;
}

// A missing file reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The host's state belongs to the whole process and not to the fixture, so it is reset on both
// sides of each test. That way a test depends neither on the one before it nor on its order.
class HostFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    luxara::sim::ResetHost();
    luxara::sim::SetImGuiFunctionTable(nullptr);
  }
  void TearDown() override {
    luxara::sim::ResetHost();
    luxara::sim::SetImGuiFunctionTable(nullptr);
    luxara::sim::SetConfigPath("");
  }
};

struct GetCase {
  const char* name;
  // Without a buffer the host is passed a null pointer, which is how a caller asks for the size
  // alone.
  bool with_buffer;
  size_t capacity;
  // What the buffer must hold as a terminated string. It is not compared when there is no buffer.
  const char* text;
};

class GetConfigValue : public HostFunctions, public ::testing::WithParamInterface<GetCase> {};

// The text "1000" needs 5 bytes; whatever the capacity, the host says so, and copies what fits,
// terminated.
TEST_P(GetConfigValue, CopiesWhatFitsAndReportsTheSizeNeeded) {
  const std::string path = OutputPath(".ini");
  std::ofstream(path, std::ios::trunc) << "[luxara]\nToneMapPeakNits=1000\n";
  luxara::sim::SetConfigPath(path);
  const auto get = Export<exports::get_config_value>(exports::kGetConfigValue);
  ASSERT_NE(get, nullptr);

  // The filler shows any byte written too many, as the character right behind the capacity must
  // still be '#'. Each capacity in the list has to stay below 16 for that check to be inside the
  // array.
  char buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  // The size goes both ways: the capacity on the way in, the bytes needed on the way out.
  size_t size = GetParam().capacity;
  EXPECT_TRUE(get(nullptr, nullptr, "luxara", "ToneMapPeakNits",
                  GetParam().with_buffer ? buffer : nullptr, &size));
  // Four digits and the terminator, also when less was copied, so a caller can make room and ask
  // again.
  EXPECT_EQ(size, 5u);
  if (GetParam().with_buffer) {
    EXPECT_STREQ(buffer, GetParam().text);
    // Nothing written past the capacity.
    EXPECT_EQ(buffer[GetParam().capacity], '#');
  } else {
    EXPECT_EQ(buffer[0], '#');
  }
}

// The terminator counts towards the capacity: 3 bytes hold "10", 4 hold "100", and a single byte
// holds just the terminator.
INSTANTIATE_TEST_SUITE_P(
    Sizes, GetConfigValue,
    ::testing::Values(GetCase{"SizeOnly", false, 0, ""}, GetCase{"OneByte", true, 1, ""},
                      GetCase{"TooSmall", true, 3, "10"}, GetCase{"OneShort", true, 4, "100"},
                      GetCase{"ExactFit", true, 5, "1000"}, GetCase{"Roomy", true, 12, "1000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFunctions, GetOfAMissingEntryLeavesBufferAndSizeAlone) {
  luxara::sim::SetConfigPath(OutputPath(".ini"));
  const auto get = Export<exports::get_config_value>(exports::kGetConfigValue);
  char buffer[8] = "keep";
  // The size starts at 8, a value the host would have to overwrite if it reported anything for a
  // missing entry.
  size_t size = sizeof(buffer);
  // Three ways to get nothing: a key that is not there, the same without a size to fill in, and a
  // null key. Each returns false and must not touch the buffer.
  EXPECT_FALSE(get(nullptr, nullptr, "luxara", "Missing", buffer, &size));
  EXPECT_FALSE(get(nullptr, nullptr, "luxara", "Missing", buffer, nullptr));
  EXPECT_FALSE(get(nullptr, nullptr, "luxara", nullptr, buffer, &size));
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(size, sizeof(buffer));
}

TEST_F(HostFunctions, SetSavesTheFileAndRefusesWhatWouldNotReadBack) {
  const std::string path = OutputPath(".ini");
  // The comparison with the whole file below needs a start without entries from an earlier run.
  std::filesystem::remove(path);
  luxara::sim::SetConfigPath(path);
  const auto set = Export<exports::set_config_value>(exports::kSetConfigValue);
  ASSERT_NE(set, nullptr);
  set(nullptr, nullptr, "luxara-preset1", "ToneMapType", "3");
  set(nullptr, nullptr, "luxara", "Bad", "1\n[luxara]\nInjected=1");
  set(nullptr, nullptr, "luxara", nullptr, "1");
  // The results of the calls are read from the host's state, the file and the log, which is where
  // a refusal shows.
  EXPECT_EQ(luxara::sim::ConfigValue("luxara-preset1", "ToneMapType"), "3");
  EXPECT_EQ(luxara::sim::ConfigValue("luxara", "Bad"), std::nullopt);
  EXPECT_EQ(luxara::sim::ConfigValue("luxara", "Injected"), std::nullopt);
  // The whole file is compared, so neither the text with the line breaks nor the call with the
  // null key may have left a trace.
  EXPECT_EQ(ReadFile(path), "[luxara-preset1]\nToneMapType=3\n");
  const auto lines = luxara::sim::LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const luxara::sim::LogLine& line) {
    // Level 1 is the one logged as ERROR. The line has to name the key, so that a user can tell
    // which value was refused.
    return line.level == 1 && line.text.find("Bad") != std::string::npos;
  }));
}

TEST_F(HostFunctions, AReadOnlyConfigurationIsNotWrittenAndTheFailureIsLogged) {
  const std::string path = OutputPath(".ini");
  // An earlier run that stopped before the end leaves the file read-only, and it could not be
  // opened for writing again.
  std::filesystem::remove(path);
  std::ofstream(path) << "[luxara]\nToneMapType=1\n";
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  luxara::sim::SetConfigPath(path);
  const auto set = Export<exports::set_config_value>(exports::kSetConfigValue);
  ASSERT_NE(set, nullptr);
  set(nullptr, nullptr, "luxara", "ToneMapType", "3");
  EXPECT_FALSE(luxara::sim::SaveConfig());
  EXPECT_EQ(ReadFile(path), "[luxara]\nToneMapType=1\n");
  const auto lines = luxara::sim::LogLines();
  // Exactly two lines are expected, one for each failed attempt, and both have to name the file. A
  // failure that was logged twice or not at all would change the count.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [&](const luxara::sim::LogLine& line) {
                            return line.level == 1 && line.text.find(path) != std::string::npos;
                          }),
            2)
      << "the refused write and the failed save";
  // Gives the owner write access again, so that the file left behind can be changed.
  std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
}

struct AddonCase {
  const char* name;
  bool with_module;
  uint32_t api_version;
  bool accepted;
};

class RegisterAddon : public HostFunctions, public ::testing::WithParamInterface<AddonCase> {};

TEST_P(RegisterAddon, AcceptsAddonsBuiltForThisApiOrAnOlderOne) {
  // Only the address is used: it serves as a module handle that is not null and belongs to this
  // test.
  int module = 0;
  void* handle = GetParam().with_module ? &module : nullptr;
  const auto register_addon = Export<exports::register_addon>(exports::kRegisterAddon);
  EXPECT_EQ(register_addon(handle, GetParam().api_version), GetParam().accepted);
  // A refused add-on must not appear in the list either, not even one that passed a null handle.
  EXPECT_EQ(luxara::sim::RegisteredAddons().size(), GetParam().accepted ? 1u : 0u);
  // Unregistering is also tried for add-ons that were refused, and must leave the list empty in
  // that case too.
  Export<exports::unregister_addon>(exports::kUnregisterAddon)(handle);
  EXPECT_TRUE(luxara::sim::RegisteredAddons().empty());
}

// The border lies between 18, which is accepted, and 19, which is not. Zero is refused although it
// is lower than 18, so the rule is more than a comparison with the current version.
INSTANTIATE_TEST_SUITE_P(Versions, RegisterAddon,
                         ::testing::Values(AddonCase{"Current", true, 18, true},
                                           AddonCase{"Older", true, 12, true},
                                           AddonCase{"Newer", true, 19, false},
                                           AddonCase{"Zero", true, 0, false},
                                           AddonCase{"NoModule", false, 18, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostFunctions, RefusesEveryAddonWhenSwitchedTo) {
  int module = 0;
  luxara::sim::SetAcceptAddons(false);
  // The same handle and version are accepted in the case named Current, so the refusal here comes
  // from the switch alone.
  EXPECT_FALSE(Export<exports::register_addon>(exports::kRegisterAddon)(&module, 18));
  EXPECT_TRUE(luxara::sim::RegisteredAddons().empty());
}

// The callbacks are plain functions with no argument for a test's own data, so they record their
// calls here. The vector has no lock and may be used only where events are fired from one thread.
std::vector<std::string> calls;

// The letter tells which callback ran, and the number shows that the fifth argument arrived in its
// place: a count of 7 is recorded as "A7".
void PresentA(reshade::api::command_queue*, reshade::api::swapchain*, const reshade::api::rect*,
              const reshade::api::rect*, uint32_t dirty_rect_count, const reshade::api::rect*) {
  calls.push_back("A" + std::to_string(dirty_rect_count));
}
void PresentB(reshade::api::command_queue*, reshade::api::swapchain*, const reshade::api::rect*,
              const reshade::api::rect*, uint32_t dirty_rect_count, const reshade::api::rect*) {
  calls.push_back("B" + std::to_string(dirty_rect_count));
}
bool DispatchSkips(reshade::api::command_list*, uint32_t x, uint32_t, uint32_t) {
  calls.push_back("skip" + std::to_string(x));
  // True asks the host to skip the call. DispatchKeeps is the counterpart that lets it go ahead.
  return true;
}
bool DispatchKeeps(reshade::api::command_list*, uint32_t x, uint32_t, uint32_t) {
  calls.push_back("keep" + std::to_string(x));
  return false;
}

TEST_F(HostFunctions, FiredEventsReachTheirCallbacksInRegistrationOrder) {
  calls.clear();
  const auto register_event = Export<exports::register_event>(exports::kRegisterEvent);
  const auto unregister_event = Export<exports::unregister_event>(exports::kUnregisterEvent);
  // The same callback is registered twice on purpose, with another in between, to show that
  // duplicates are kept and that the order is that of registration, not of address or name.
  register_event(addon_event::present, reinterpret_cast<void*>(&PresentB));
  register_event(addon_event::present, reinterpret_cast<void*>(&PresentA));
  register_event(addon_event::present, reinterpret_cast<void*>(&PresentB));
  register_event(addon_event::dispatch, reinterpret_cast<void*>(&DispatchKeeps));

  EXPECT_FALSE(luxara::sim::FireEvent<addon_event::present>(nullptr, nullptr, nullptr, nullptr, 7u,
                                                            nullptr));
  EXPECT_THAT(calls, ::testing::ElementsAre("B7", "A7", "B7"));

  // One unregistration removes one registration.
  calls.clear();
  unregister_event(addon_event::present, reinterpret_cast<void*>(&PresentB));
  luxara::sim::FireEvent<addon_event::present>(nullptr, nullptr, nullptr, nullptr, 1u, nullptr);
  // From B, A, B the first B is removed and A, B remain. Removing the last one would have given
  // B1, A1.
  EXPECT_THAT(calls, ::testing::ElementsAre("A1", "B1"));

  // A bool event reports whether any callback asked the host to skip; all of them still run.
  calls.clear();
  EXPECT_FALSE(luxara::sim::FireEvent<addon_event::dispatch>(nullptr, 2u, 1u, 1u));
  register_event(addon_event::dispatch, reinterpret_cast<void*>(&DispatchSkips));
  register_event(addon_event::dispatch, reinterpret_cast<void*>(&DispatchKeeps));
  // The list is now keep, skip, keep. The last callback returns false, but that does not take back
  // the true before it.
  EXPECT_TRUE(luxara::sim::FireEvent<addon_event::dispatch>(nullptr, 3u, 1u, 1u));
  // "keep2" comes from the first dispatch, when a single callback was registered, and the other
  // three from the second.
  EXPECT_THAT(calls, ::testing::ElementsAre("keep2", "keep3", "skip3", "keep3"));
  EXPECT_TRUE(luxara::sim::EventCallbacks(addon_event::init_device).empty());
}

std::atomic<int> concurrent_presents{0};
void CountPresent(reshade::api::command_queue*, reshade::api::swapchain*, const reshade::api::rect*,
                  const reshade::api::rect*, uint32_t, const reshade::api::rect*) {
  ++concurrent_presents;
}

// Host callbacks arrive on several threads while others register and unregister: every
// registration is matched by its unregistration, and firing never sees a torn list.
TEST_F(HostFunctions, RegistrationsFromManyThreadsWhileFiring) {
  const auto register_event = Export<exports::register_event>(exports::kRegisterEvent);
  const auto unregister_event = Export<exports::unregister_event>(exports::kUnregisterEvent);
  constexpr int kThreads = 4;
  constexpr int kRounds = 500;
  std::atomic<bool> done{false};
  // Fires without a pause until told to stop, so that events keep meeting a list that is being
  // changed.
  std::thread firing([&] {
    while (!done) {
      luxara::sim::FireEvent<addon_event::present>(nullptr, nullptr, nullptr, nullptr, 0u, nullptr);
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The threads hold references to locals of this test, so all of them have to be joined before
    // it returns.
    threads.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        register_event(addon_event::present, reinterpret_cast<void*>(&CountPresent));
      }
      // All threads use the same callback, so one may remove a registration that another made.
      // Only the total has to come out even: 4 * 500 = 2000 added and 2000 removed.
      for (int round = 0; round < kRounds; ++round) {
        unregister_event(addon_event::present, reinterpret_cast<void*>(&CountPresent));
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  // Set only after the other threads have ended, so the firing lasts through all their changes.
  done = true;
  firing.join();
  EXPECT_TRUE(luxara::sim::EventCallbacks(addon_event::present).empty());
  // Read after the firing thread was joined, when nothing else can raise the counter. One more
  // event must then reach nobody.
  const int before = concurrent_presents;
  luxara::sim::FireEvent<addon_event::present>(nullptr, nullptr, nullptr, nullptr, 0u, nullptr);
  EXPECT_EQ(concurrent_presents, before);
}

int overlay_draws = 0;
reshade::api::effect_runtime* overlay_runtime = nullptr;
void DrawPanel(reshade::api::effect_runtime* runtime) {
  ++overlay_draws;
  overlay_runtime = runtime;
}

TEST_F(HostFunctions, OverlaysAreDrawnOnlyWithARealImGuiTable) {
  const auto get_table = Export<exports::get_imgui_function_table>(exports::kGetImGuiFunctionTable);
  // The fixture has set no table, yet the host returns a pointer for this version. For the other
  // version it returns null.
  EXPECT_NE(get_table(19250), nullptr);
  EXPECT_EQ(get_table(18971), nullptr);

  Export<exports::register_overlay>(exports::kRegisterOverlay)("Luxara", &DrawPanel);
  ASSERT_EQ(luxara::sim::Overlays().size(), 1u);
  EXPECT_EQ(luxara::sim::Overlays()[0].title, "Luxara");
  overlay_draws = 0;
  // Any address will do, because DrawPanel only stores the pointer and the test only compares it.
  auto* runtime = reinterpret_cast<reshade::api::effect_runtime*>(&overlay_draws);
  // The pointer returned above is not enough for drawing: as long as no table has been set, the
  // overlay is not called and the result is false.
  EXPECT_FALSE(luxara::sim::DrawOverlays(runtime));
  EXPECT_EQ(overlay_draws, 0);

  // Nothing reads this as a table in the test. Its address is what get_table has to return and
  // what allows drawing.
  const int table = 0;
  luxara::sim::SetImGuiFunctionTable(&table);
  EXPECT_EQ(get_table(19250), &table);
  EXPECT_TRUE(luxara::sim::DrawOverlays(runtime));
  EXPECT_EQ(overlay_draws, 1);
  EXPECT_EQ(overlay_runtime, runtime);

  // The wrong title leaves the overlay in place; the right one removes it.
  Export<exports::unregister_overlay>(exports::kUnregisterOverlay)("Other", &DrawPanel);
  EXPECT_EQ(luxara::sim::Overlays().size(), 1u);
  Export<exports::unregister_overlay>(exports::kUnregisterOverlay)("Luxara", &DrawPanel);
  EXPECT_TRUE(luxara::sim::Overlays().empty());

  // This outweighs the table set above, which has not been taken back: the same request now gives
  // null.
  luxara::sim::SetImGuiTableAvailable(false);
  EXPECT_EQ(get_table(19250), nullptr);
}

TEST_F(HostFunctions, LogGoesToTheFileAndItsSevereLinesToStderr) {
  const std::string path = OutputPath(".log");
  ASSERT_TRUE(luxara::sim::SetLogPath(path));
  // A lower number is a more severe line, so 2 lets through levels 1 and 2 and holds back 3 and 4.
  luxara::sim::SetStderrLogLevel(2);
  const auto log = Export<exports::log_message>(exports::kLogMessage);
  ::testing::internal::CaptureStderr();
  log(nullptr, 1, "first error");
  log(nullptr, 2, "a warning");
  log(nullptr, 3, "some information");
  log(nullptr, 4, "debug detail");
  // Ends the capture. It has to come before the checks, so that their own messages go to the real
  // stderr again.
  const std::string echoed = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(luxara::sim::SetLogPath(""));

  const std::string file = ReadFile(path);
  // The search leaves out whatever stands before the level in each line. The line break at the end
  // shows that the message was written to its end.
  for (const char* line : {"| ERROR | first error\n", "| WARN | a warning\n",
                           "| INFO | some information\n", "| DEBUG | debug detail\n"}) {
    EXPECT_NE(file.find(line), std::string::npos) << line;
  }
  EXPECT_NE(echoed.find("| ERROR | first error"), std::string::npos);
  EXPECT_NE(echoed.find("| WARN | a warning"), std::string::npos);
  // These words occur only in the texts of the two less severe messages, so finding one would mean
  // that its line was echoed.
  EXPECT_EQ(echoed.find("information"), std::string::npos);
  EXPECT_EQ(echoed.find("debug"), std::string::npos);
  // The host's own list holds all four, so the level for stderr limits the echo and nothing else.
  EXPECT_EQ(luxara::sim::LogLines().size(), 4u);
}

}  // namespace
