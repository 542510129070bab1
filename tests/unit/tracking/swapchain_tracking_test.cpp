// The swap-chain utility's records: render targets bound directly and through nested render
// passes, effect runtimes per device with their log lines, the back buffer's description, and
// frame pacing against a scripted clock.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tests/unit/tracking/fakes.h"
#include "tests/unit/tracking/tracking_host.h"
#include "utils/frame_pacing.h"
#include "utils/swapchain.h"

namespace luxara::utils::swapchain {
namespace {

namespace api = reshade::api;
using testing::FakeCommandList;
using testing::TrackingHost;

// Reports each resource's handle as its texture width, so a test can tell from a stored
// description which resource was queried: handle 102 gives width 102.
class DescribingDevice final : public sim::UnsimulatedDevice {
 public:
  api::device_api get_api() const override { return api::device_api::d3d12; }
  api::resource_desc* get_resource_desc(api::resource_desc* result,
                                        api::resource resource) const override {
    *result = {};
    result->type = api::resource_type::texture_2d;
    result->texture.width = static_cast<uint32_t>(resource.handle);
    return result;
  }
};

// A swap chain with three back buffers whose handles are 100 + index; the current one is 2.
template <class Base>
class FakeChain final : public sim::SimObject<Base> {
 public:
  explicit FakeChain(api::device* device) : device_(device) {}
  api::device* get_device() override { return device_; }
  void* get_hwnd() const override { return nullptr; }
  api::resource* get_back_buffer(api::resource* result, uint32_t index) override {
    *result = {100u + index};
    return result;
  }
  uint32_t get_back_buffer_count() const override { return 3; }
  // Not 0, so code that described the first buffer instead of the current one would yield width
  // 100 rather than 102.
  uint32_t get_current_back_buffer_index() const override { return 2; }
  bool check_color_space_support(api::color_space) const override { return true; }
  // This value is what the runtime log lines below print as "colorspace: unknown".
  api::color_space get_color_space() const override { return api::color_space::unknown; }

 private:
  // Not owned; the device has to outlive the chain.
  api::device* device_;
};

// Registers the device before the command list and tears them down in reverse, so the command
// list's state lives entirely within the device's lifetime. Tests then call the utility's
// callbacks directly and read the records back through GetSwapchainState and GetDeviceData.
class SwapchainTrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OnInitDevice(&device);
    OnInitCommandList(&cmd);
  }
  void TearDown() override {
    OnDestroyCommandList(&cmd);
    OnDestroyDevice(&device);
  }
  // Returns a copy of the tracked views, so they can be compared with a plain vector whatever
  // container the state uses.
  std::vector<api::resource_view> Targets() {
    return {GetSwapchainState(&cmd)->render_targets.begin(),
            GetSwapchainState(&cmd)->render_targets.end()};
  }

  DescribingDevice device;
  FakeCommandList cmd{&device};
};

TEST_F(SwapchainTrackingTest, RenderTargetsFollowBindsAndTheOutermostPass) {
  using Views = std::vector<api::resource_view>;
  const api::resource_view bound[] = {{1}, {2}};
  const api::render_pass_render_target_desc outer[] = {{{10}, 0, 0, {}}, {{11}, 0, 0, {}}};
  const api::render_pass_render_target_desc inner[] = {{{20}, 0, 0, {}}};
  const api::render_pass_depth_stencil_desc outer_depth{{12}, 0, 0, 0, 0, 0, 0};

  // Held by reference, so every check below sees what the latest callback wrote.
  SwapchainState& state = *GetSwapchainState(&cmd);
  EXPECT_TRUE(state.changed);
  EXPECT_EQ(state.render_pass_depth, 0);

  OnBindRenderTargetsAndDepthStencil(&cmd, 2, bound, {5});
  EXPECT_EQ(Targets(), (Views{{1}, {2}}));
  EXPECT_EQ(state.depth_stencil.handle, 5u);

  // No render targets: only the depth-stencil view changes.
  state.changed = false;
  OnBindRenderTargetsAndDepthStencil(&cmd, 0, nullptr, {6});
  EXPECT_EQ(Targets(), (Views{{1}, {2}}));
  EXPECT_EQ(state.depth_stencil.handle, 6u);
  EXPECT_FALSE(state.changed);

  OnEndRenderPass(&cmd);  // an end without a pass leaves everything alone
  EXPECT_EQ(Targets(), (Views{{1}, {2}}));

  // A bind with no render targets leaves the list alone, as checked above, so it is emptied by
  // hand. From this blank start, any view seen during the passes must have come from a pass.
  OnBindRenderTargetsAndDepthStencil(&cmd, 0, nullptr, {0});
  state.render_targets.clear();
  OnBeginRenderPass(&cmd, 2, outer, &outer_depth);
  // The nested pass raises the depth to 2 but must not replace the outer views: 10 and 11 stay,
  // and 20 never appears.
  OnBeginRenderPass(&cmd, 1, inner, nullptr);
  EXPECT_EQ(Targets(), (Views{{10}, {11}}));
  EXPECT_EQ(state.depth_stencil.handle, 12u);
  EXPECT_EQ(state.render_pass_depth, 2);
  // Depth goes from 2 to 1, so the outer pass is still open and its targets remain.
  OnEndRenderPass(&cmd);
  EXPECT_EQ(Targets(), (Views{{10}, {11}}));
  // Cleared here so that the flag checked at the end can only have been set by the outermost pass
  // ending.
  state.changed = false;
  OnEndRenderPass(&cmd);
  EXPECT_TRUE(Targets().empty());
  EXPECT_EQ(state.depth_stencil.handle, 0u);
  EXPECT_TRUE(state.changed);
}

TEST_F(SwapchainTrackingTest, SwapchainStoresItsCurrentBackBufferDescription) {
  FakeChain<api::swapchain> chain(&device);
  OnInitSwapchain(&chain, false);
  // The current index is 2, so the handle is 100 + 2 and the device reports it as width 102. After
  // the destroy callback the stored width must be 0 again.
  EXPECT_EQ(GetDeviceData(&device)->back_buffer_desc.texture.width, 102u);
  OnDestroySwapchain(&chain, false);
  EXPECT_EQ(GetDeviceData(&device)->back_buffer_desc.texture.width, 0u);
}

TEST_F(SwapchainTrackingTest, EffectRuntimesAreCountedOncePerDeviceAndLogged) {
  FakeChain<api::effect_runtime> runtime(&device);
  // The log prints the runtime's address as a decimal number, so the expected text is built the
  // same way.
  const std::string address = std::to_string(reinterpret_cast<uintptr_t>(&runtime));
  TrackingHost::Instance().ClearLog();
  OnInitEffectRuntime(&runtime);
  // Registering the same runtime again logs a line without "(new)" and leaves the device's set at
  // one entry.
  OnInitEffectRuntime(&runtime);
  EXPECT_TRUE(TrackingHost::Instance().Logged(2, "utils::swapchain::OnInitEffectRuntime(Runtime: " +
                                                     address + " (new), colorspace: unknown)"));
  EXPECT_TRUE(TrackingHost::Instance().Logged(
      2, "utils::swapchain::OnInitEffectRuntime(Runtime: " + address + ", colorspace: unknown)"));
  EXPECT_EQ(GetDeviceData(&device)->runtimes.size(), 1u);
  OnDestroyEffectRuntime(&runtime);
  EXPECT_TRUE(GetDeviceData(&device)->runtimes.empty());

  // This device never goes through OnInitDevice, so it has no data to hold a runtime. The callback
  // must log that and return instead of using a missing record.
  DescribingDevice bare;
  FakeChain<api::effect_runtime> orphan(&bare);
  OnInitEffectRuntime(&orphan);
  EXPECT_TRUE(TrackingHost::Instance().Logged(
      2, "utils::swapchain::OnInitEffectRuntime(No device data: " +
             std::to_string(reinterpret_cast<uintptr_t>(&orphan)) + ")"));
}

// A clock the test moves: sleeps overshoot by a fixed amount, spins advance it by 1 µs.
struct ScriptedClock {
  // Nanoseconds. The clock's callbacks capture nothing, so they share their state through these
  // statics, which outlive a test and need Reset before use.
  static inline int64_t now = 0;
  static inline int64_t overshoot = 0;
  static inline std::vector<int64_t> sleeps;
  static inline int spins = 0;
  static FramePacer::Clock Get() {
    return {[] { return now; },
            [](int64_t ms) {
              sleeps.push_back(ms);
              // A sleep lasts its requested time plus the overshoot: 5 ms with an overshoot of
              // 200,000 advances the clock by 5,200,000 ns.
              now += ms * 1000000 + overshoot;
            },
            [] {
              ++spins;
              // Each spin must move time forward, or a loop waiting for a deadline would never
              // end.
              now += 1000;
            }};
  }
  static void Reset() {
    now = 0;
    overshoot = 0;
    sleeps.clear();
    spins = 0;
  }
};

TEST(FramePacerTest, RateZeroReturnsAtOnceAndARateHoldsFramesToTheirSlots) {
  ScriptedClock::Reset();
  FramePacer pacer(ScriptedClock::Get());
  // No rate has been set yet, so the present must neither sleep nor spin.
  pacer.OnPresent();
  EXPECT_TRUE(ScriptedClock::sleeps.empty());
  EXPECT_EQ(ScriptedClock::spins, 0);

  pacer.SetTargetRate(100.0f);  // 10 ms a frame
  ScriptedClock::now = 1'000'000'000;
  pacer.OnPresent();  // far past the first deadline: no wait
  EXPECT_TRUE(ScriptedClock::sleeps.empty());

  // Every sleep from here on runs 0.2 ms long, which gives the pacer a constant error to learn.
  ScriptedClock::overshoot = 200'000;
  int64_t last_present = ScriptedClock::now;
  // 120 frames take the pacer past the 100 samples its estimate needs, and the interval bounds are
  // checked both before and after that point.
  for (int frame = 0; frame < 120; ++frame) {
    ScriptedClock::now += 1'000'000;  // the game's own work: 1 ms
    pacer.OnPresent();
    // From one present's return to the next must take at least 10 ms, including the 1 ms of work,
    // and stay under 10.3 ms. A frame released early fails the first bound; an uncorrected late
    // wake-up that builds up fails the second.
    EXPECT_GE(ScriptedClock::now - last_present, 10'000'000) << frame;
    EXPECT_LT(ScriptedClock::now - last_present, 10'300'000) << frame;
    last_present = ScriptedClock::now;
  }
  // Once 100 overshoots are known, sleeps stop 1.5 times the low one short of the deadline.
  EXPECT_EQ(pacer.SampleCount(), 120u);
  // 1.5 times the constant 200,000 ns overshoot is 300,000.
  EXPECT_EQ(pacer.OversleepEstimate(), 300'000);

  pacer.SetTargetRate(0.0f);
  // After the rate returns to zero and one more present has run, the learned samples and the
  // estimate must both be gone.
  pacer.OnPresent();
  EXPECT_EQ(pacer.SampleCount(), 0u);
  EXPECT_EQ(pacer.OversleepEstimate(), 0);
}

}  // namespace
}  // namespace luxara::utils::swapchain

namespace luxara::utils::swapchain {
namespace {

// The utility's own pacer, set through SetTargetFrameRate: at 200 frames a second a present
// right after another is held until 5 ms after it.
TEST(FramePacerTest, TheTargetFrameRateHoldsTheUtilitysPresents) {
  using std::chrono::steady_clock;
  SetTargetFrameRate(200.0f);
  // Gives the pacer its starting point; the next present is the one being timed.
  OnPresent(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  const steady_clock::time_point first = steady_clock::now();
  OnPresent(nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  // One frame at 200 per second is 5 ms. The start time is read only after the first present has
  // returned, so slightly less than that may be measured, hence the bound of 4.9 ms.
  EXPECT_GE(steady_clock::now() - first, std::chrono::microseconds(4900));
  // The utility's pacer outlives this test, so the rate is set back to zero to keep later presents
  // from being held.
  SetTargetFrameRate(0.0f);
}

}  // namespace
}  // namespace luxara::utils::swapchain
