// The built add-on loaded into the simulation host: what its attach and detach ask of the host,
// and in which order.
#include <dlfcn.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/events.h"
#include "sim/host/sim_host.h"

namespace {

using luxara::sim::HostCall;
using luxara::sim::HostCallKind;
using reshade::api::addon_event;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

// The host's trace keeps events as plain numbers, so expected events are converted before they are
// compared.
constexpr uint32_t Number(addon_event event) {
  return static_cast<uint32_t>(event);
}

// Keeps the order of the trace and pairs each event with its callback. Comparing the pairs catches
// a detach that names the right event but passes a different function than the attach did.
std::vector<std::pair<uint32_t, const void*>> EventCalls(const std::vector<HostCall>& trace,
                                                         HostCallKind kind) {
  std::vector<std::pair<uint32_t, const void*>> calls;
  for (const HostCall& call : trace) {
    if (call.kind == kind) {
      calls.emplace_back(call.number, call.callback);
    }
  }
  return calls;
}

// Returns the trace's size when no call of that kind is in it; callers compare against the size to
// tell "never called" from a position.
size_t IndexOf(const std::vector<HostCall>& trace, HostCallKind kind) {
  const auto found = std::find_if(trace.begin(), trace.end(),
                                  [&](const HostCall& call) { return call.kind == kind; });
  return static_cast<size_t>(found - trace.begin());
}

// RTLD_NOLOAD yields a handle only if the library is already loaded. That handle counts as a
// further reference, so it is closed again; otherwise the probe itself would keep the library
// mapped.
bool StillMapped(const std::string& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library != nullptr) {
    dlclose(library);
  }
  return library != nullptr;
}

// The simulation host is reached through free functions and shared by the whole process, so it is
// reset on both sides of each test, even when a test stops early at a failed assertion.
class SimHostAttach : public ::testing::Test {
 protected:
  void SetUp() override { luxara::sim::ResetHost(); }
  void TearDown() override { luxara::sim::ResetHost(); }
};

TEST_F(SimHostAttach, RegistersWithTheHostThenAsksForImGuiThenRegistersTheModHandlers) {
  const luxara::sim::LoadOutcome outcome = luxara::sim::LoadAddon(LUXARA_ADDON_PATH);
  ASSERT_TRUE(outcome.loaded) << outcome.error;
  const luxara::sim::LoadedAddon& addon = outcome.addon;
  EXPECT_EQ(addon.name, "Luxara");
  EXPECT_EQ(addon.description, "Luxara for Starbolt: Hollow Orbit");
  // The instance the loader passed is the module the add-on names itself by.
  EXPECT_EQ(addon.registered_module, addon.library);

  const std::vector<HostCall> trace = luxara::sim::CallTrace();
  // Five calls are indexed below: the registration, the ImGui request and three event handlers.
  // Further calls may follow them.
  ASSERT_GE(trace.size(), 5u);
  EXPECT_EQ(trace[0].kind, HostCallKind::register_addon);
  EXPECT_EQ(trace[0].number, 18u);
  EXPECT_EQ(trace[0].module, addon.library);
  EXPECT_EQ(trace[1].kind, HostCallKind::get_imgui_function_table);
  EXPECT_EQ(trace[1].number, 19250u);
  const uint32_t mod_handlers[] = {Number(addon_event::reshade_present),
                                   Number(addon_event::present),
                                   Number(addon_event::init_swapchain)};
  // The handlers start right after the first two calls, so i = 1 checks that trace[3] registers
  // present. The order is part of the check.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(trace[2 + i].kind, HostCallKind::register_event) << i;
    EXPECT_EQ(trace[2 + i].number, mod_handlers[i]) << i;
  }
  for (const HostCall& call : trace) {
    if (call.kind == HostCallKind::register_event || call.kind == HostCallKind::register_overlay) {
      // A callback outside the loaded library would mean the host had been handed code that does
      // not belong to this add-on.
      EXPECT_TRUE(addon.Contains(call.callback)) << "callback for " << call.number;
    }
    if (call.kind == HostCallKind::log_message) {
      EXPECT_EQ(call.module, addon.library) << call.text;
    }
  }
  ASSERT_EQ(luxara::sim::RegisteredAddons().size(), 1u);
  EXPECT_EQ(luxara::sim::RegisteredAddons()[0].module, addon.library);
  EXPECT_EQ(luxara::sim::RegisteredAddons()[0].api_version, 18u);

  EXPECT_TRUE(luxara::sim::UnloadAddon(addon).unloaded);
}

TEST_F(SimHostAttach, DetachUnregistersTheModHandlersThenTheAddonThenDetachesModules) {
  const luxara::sim::LoadOutcome outcome = luxara::sim::LoadAddon(LUXARA_ADDON_PATH);
  ASSERT_TRUE(outcome.loaded) << outcome.error;
  // The registrations are copied before the trace is cleared, as they are compared with the
  // detach's calls at the end.
  const auto registered = EventCalls(luxara::sim::CallTrace(), HostCallKind::register_event);
  // From here on the trace holds the detach alone, so index 0 below is its first call.
  luxara::sim::ClearCallTrace();

  const luxara::sim::UnloadOutcome unload = luxara::sim::UnloadAddon(outcome.addon);
  EXPECT_TRUE(unload.unloaded);
  EXPECT_EQ(unload.stale_event_callbacks, 0u);
  EXPECT_EQ(unload.stale_overlays, 0u);
  EXPECT_FALSE(StillMapped(LUXARA_ADDON_PATH));

  const std::vector<HostCall> trace = luxara::sim::CallTrace();
  // Seven is the six event handlers listed below and the unregistering of the add-on that follows
  // them.
  ASSERT_GE(trace.size(), 7u);
  // The game's handlers, then the HDR analysis's.
  const uint32_t mod_handlers[] = {
      Number(addon_event::init_swapchain),    Number(addon_event::reshade_present),
      Number(addon_event::present),           Number(addon_event::present),
      Number(addon_event::destroy_swapchain), Number(addon_event::init_swapchain)};
  constexpr size_t kModHandlers = std::size(mod_handlers);
  for (size_t i = 0; i < kModHandlers; ++i) {
    EXPECT_EQ(trace[i].kind, HostCallKind::unregister_event) << i;
    EXPECT_EQ(trace[i].number, mod_handlers[i]) << i;
  }
  EXPECT_EQ(trace[kModHandlers].kind, HostCallKind::unregister_addon);
  EXPECT_EQ(trace[kModHandlers].module, outcome.addon.library);
  // The modules detach after the add-on left the host: their overlay goes last.
  const size_t overlay = IndexOf(trace, HostCallKind::unregister_overlay);
  // IndexOf gives the trace's size if no overlay was unregistered, which is accepted. If there was
  // one, it must come after index 6, where the add-on itself is unregistered.
  EXPECT_TRUE(overlay == trace.size() || overlay > kModHandlers);
  // Covers every event registration of the attach, including those outside the fixed list above,
  // and leaves their order open.
  EXPECT_THAT(EventCalls(trace, HostCallKind::unregister_event),
              UnorderedElementsAreArray(registered));
  EXPECT_THAT(luxara::sim::RegisteredAddons(), IsEmpty());
}

struct RefusalCase {
  const char* name;
  std::function<void()> arrange;
  std::vector<HostCallKind> calls_before_failure;
};

// Takes the parameter through WithParamInterface because SimHostAttach already derives from Test;
// TestWithParam would add a second Test base.
class SimHostRefusal : public SimHostAttach, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SimHostRefusal, FailsTheLoadBeforeAnyOtherStepAndLeavesNothingBehind) {
  // Runs after SetUp has reset the host, so the refusal it sets up is still in force when the
  // add-on loads.
  GetParam().arrange();
  const luxara::sim::LoadOutcome outcome = luxara::sim::LoadAddon(LUXARA_ADDON_PATH);
  // There is no unload in this test: a refused load has to clean up after itself, which the checks
  // below confirm.
  EXPECT_FALSE(outcome.loaded);
  EXPECT_EQ(outcome.error, "process attach failed");
  EXPECT_FALSE(StillMapped(LUXARA_ADDON_PATH));

  const std::vector<HostCall> trace = luxara::sim::CallTrace();
  const auto& expected = GetParam().calls_before_failure;
  ASSERT_GE(trace.size(), expected.size());
  // Only the start of the trace is compared here, because the detach calls of the failed load
  // follow in the same trace.
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(trace[i].kind, expected[i]) << i;
  }
  // What follows is the detach: nothing registered, nothing logged.
  for (size_t i = expected.size(); i < trace.size(); ++i) {
    EXPECT_THAT(trace[i].kind,
                ::testing::AnyOf(HostCallKind::unregister_event, HostCallKind::unregister_addon,
                                 HostCallKind::unregister_overlay))
        << i;
  }
  EXPECT_THAT(luxara::sim::RegisteredAddons(), IsEmpty());
  EXPECT_THAT(luxara::sim::EventRegistrations(), IsEmpty());
  EXPECT_THAT(luxara::sim::Overlays(), IsEmpty());
}

// Each case makes the attach fail one step later than the one before, so the expected calls grow
// by one.
INSTANTIATE_TEST_SUITE_P(Host, SimHostRefusal,
                         ::testing::Values(RefusalCase{"RefusesTheAddon",
                                                       [] { luxara::sim::SetAcceptAddons(false); },
                                                       {HostCallKind::register_addon}},
                                           RefusalCase{
                                               "HasNoImGuiTable",
                                               [] { luxara::sim::SetImGuiTableAvailable(false); },
                                               {HostCallKind::register_addon,
                                                HostCallKind::get_imgui_function_table}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimHostAttach, ThreadNotificationsChangeNothing) {
  const luxara::sim::LoadOutcome outcome = luxara::sim::LoadAddon(LUXARA_ADDON_PATH);
  ASSERT_TRUE(outcome.loaded) << outcome.error;
  // Taken before the notifications, so the counts afterwards can be compared with them.
  const auto events = luxara::sim::EventRegistrations();
  const auto overlays = luxara::sim::Overlays();
  luxara::sim::ClearCallTrace();

  using DllMainFn = int (*)(void*, uint32_t, void*);
  // Looked up through the add-on's own handle, so that the entry point called is the add-on's and
  // not another module's.
  const auto dll_main = reinterpret_cast<DllMainFn>(dlsym(outcome.addon.library, "DllMain"));
  ASSERT_NE(dll_main, nullptr);
  // In the Windows loader's numbering 2 is a thread starting and 3 a thread ending; 1 and 0 are
  // the process attach and detach. The uneven order sends two endings in a row, and each call must
  // still return 1, which stands for success.
  for (uint32_t reason : {2u, 3u, 3u, 2u}) {
    EXPECT_EQ(dll_main(outcome.addon.library, reason, nullptr), 1) << reason;
  }
  EXPECT_THAT(luxara::sim::CallTrace(), IsEmpty());
  EXPECT_EQ(luxara::sim::EventRegistrations().size(), events.size());
  EXPECT_EQ(luxara::sim::Overlays().size(), overlays.size());
  EXPECT_EQ(luxara::sim::RegisteredAddons().size(), 1u);

  EXPECT_TRUE(luxara::sim::UnloadAddon(outcome.addon).unloaded);
}

TEST_F(SimHostAttach, RefusesASecondLoadOfTheSameFileAndASecondUnload) {
  const luxara::sim::LoadOutcome first = luxara::sim::LoadAddon(LUXARA_ADDON_PATH);
  ASSERT_TRUE(first.loaded) << first.error;
  luxara::sim::ClearCallTrace();
  const luxara::sim::LoadOutcome second = luxara::sim::LoadAddon(LUXARA_ADDON_PATH);
  EXPECT_FALSE(second.loaded);
  EXPECT_EQ(second.error, "the add-on is already loaded");
  // No second attach reached the host.
  EXPECT_EQ(IndexOf(luxara::sim::CallTrace(), HostCallKind::register_addon),
            luxara::sim::CallTrace().size());

  // The refused second load must leave the first one intact, so its handle still unloads normally.
  EXPECT_TRUE(luxara::sim::UnloadAddon(first.addon).unloaded);
  luxara::sim::ClearCallTrace();
  // The same handle is used again after its unload. The host must turn it down without calling
  // into the add-on, hence the empty trace.
  EXPECT_FALSE(luxara::sim::UnloadAddon(first.addon).unloaded);
  EXPECT_THAT(luxara::sim::CallTrace(), IsEmpty());
}

// A load after an unload starts from scratch: the host binding is searched and resolved again.
TEST_F(SimHostAttach, ReloadAttachesAgainWithTheSameRegistrations) {
  // Holds one list of event numbers for each load, in the order they were registered.
  std::vector<std::vector<uint32_t>> registered_events;
  for (int load = 0; load < 2; ++load) {
    // Without this the second round would also collect the events of the first.
    luxara::sim::ClearCallTrace();
    const luxara::sim::LoadOutcome outcome = luxara::sim::LoadAddon(LUXARA_ADDON_PATH);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    std::vector<uint32_t> events;
    // The callback is left out of the comparison, since the library may be mapped at a different
    // address the second time.
    for (const auto& [event, callback] :
         EventCalls(luxara::sim::CallTrace(), HostCallKind::register_event)) {
      events.push_back(event);
    }
    registered_events.push_back(events);
    ASSERT_TRUE(luxara::sim::UnloadAddon(outcome.addon).unloaded);
  }
  // Two empty lists would compare equal, so this makes sure that the comparison has something to
  // compare.
  EXPECT_FALSE(registered_events[0].empty());
  EXPECT_EQ(registered_events[0], registered_events[1]);
}

}  // namespace
