// The injection module's present handler: on D3D12 with the block delivered as a constant buffer,
// every present copies the block's current values into the presenting device's buffer; devices
// without the module's record, other APIs and the delivery turned off are left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "addon/injection_options.h"
#include "mods/device_data.h"
#include "mods/device_events.h"
#include "mods/present_handler.h"
#include "mods/shader_options.h"
#include "mods/shader_state.h"
#include "tests/support/log_host.h"
#include "tests/unit/injection/fake_device.h"

namespace luxara::testing {
namespace {

namespace api = reshade::api;
using api::device_api;
using mods::shader::ModuleOptions;
using mods::shader::State;

// Answers just what the tests need from a swap chain: the device it presents for and an HDR10
// colour space. The device pointer is borrowed, so the device has to outlive this object.
class PresentingSwapchain final : public sim::UnsimulatedSwapchain {
 public:
  explicit PresentingSwapchain(api::device* device) : device_(device) {}
  api::device* get_device() override { return device_; }
  api::color_space get_color_space() const override { return api::color_space::hdr10_st2084; }

 private:
  api::device* device_;
};

// Reports no device, so a handler can find the presenting device through the swap chain but not
// through the queue.
class Queue final : public sim::UnsimulatedCommandQueue {
 public:
  api::device* get_device() override { return nullptr; }
};

class PresentHandler : public ::testing::Test {
 protected:
  void SetUp() override {
    ModuleOptions() = {};
    mod::SetInjectionOptions();
    // Set after SetInjectionOptions so that 21 stands whatever that call chose; it has to equal
    // the length of block_.
    ModuleOptions().injection_slot_count = 21;
    State() = {};
    // Refers to block_ rather than copying it, which is why a test can write to block_ later and
    // expect the next present to deliver the new values.
    State().injection_data = block_;
    State().custom_shaders.resize(1);
    LogHost::Instance().Clear();
  }
  // The module's state is global and still refers to block_, a member of this fixture, so it is
  // reset before the fixture goes away.
  void TearDown() override {
    ModuleOptions() = {};
    State() = {};
  }

  void Present(api::device* device) {
    PresentingSwapchain swapchain(device);
    mods::shader::OnPresent(&queue_, &swapchain, nullptr, nullptr, 0, nullptr);
  }

  float block_[21] = {};
  Queue queue_;
};

TEST_F(PresentHandler, EveryPresentRefreshesTheBlockBufferOfItsDevice) {
  ModuleOptions().d3d12_use_constant_buffer = true;
  for (int i = 0; i < 21; ++i) {
    // Slot i holds i, so init fills both buffers with 0 to 20 and slot 0 starts at 0.
    block_[i] = static_cast<float>(i);
  }
  FakeDevice presenting(device_api::d3d12);
  FakeDevice other(device_api::d3d12);
  mods::shader::OnInitDevice(&presenting);
  mods::shader::OnInitDevice(&other);
  const api::resource presenting_buffer =
      mods::shader::GetShaderDeviceData(&presenting)->root_constants_buffer.buffer;
  const api::resource other_buffer =
      mods::shader::GetShaderDeviceData(&other)->root_constants_buffer.buffer;
  ASSERT_NE(presenting_buffer.handle, 0u);

  // The first and last slots change after init, so a refresh that stops short of slot 20 fails the
  // comparison below.
  block_[0] = 1000.0f;
  block_[20] = -3.5f;
  // Drops the mapping made at init, so anything logged here afterwards comes from the present. The
  // presenting device keeps its log, hence two entries there.
  other.mappings.clear();
  Present(&presenting);
  float stored[21];
  std::memcpy(stored, presenting.Contents(presenting_buffer).data(), sizeof(stored));
  EXPECT_EQ(std::memcmp(stored, block_, sizeof(stored)), 0);
  ASSERT_EQ(presenting.mappings.size(), 2u) << "the fill at init, then the refresh";
  EXPECT_EQ(presenting.mappings[1].buffer, presenting_buffer.handle);
  EXPECT_EQ(presenting.mappings[1].access, api::map_access::write_only);
  EXPECT_TRUE(other.mappings.empty()) << "another device's buffer was touched";
  float untouched[21];
  std::memcpy(untouched, other.Contents(other_buffer).data(), sizeof(untouched));
  // Slot 0 is still the 0 from init; a refresh that reached this buffer would have left 1000.
  EXPECT_EQ(untouched[0], 0.0f);

  // A failed map skips the frame and keeps the last values.
  presenting.fail_map = true;
  // With mapping failing, this 7 must not arrive: the buffer still reads 1000 from the previous
  // present.
  block_[0] = 7.0f;
  Present(&presenting);
  std::memcpy(stored, presenting.Contents(presenting_buffer).data(), sizeof(stored));
  EXPECT_EQ(stored[0], 1000.0f);
  mods::shader::OnDestroyDevice(&presenting);
  mods::shader::OnDestroyDevice(&other);
}

TEST_F(PresentHandler, LeavesAloneWhatHasNoBlockBuffer) {
  struct Case {
    const char* name;
    device_api api;
    bool delivery;
    bool record;
  };
  // Each row breaks one condition and keeps the other two, so a failure points at the check that
  // was lost.
  const Case cases[] = {
      {"delivery off", device_api::d3d12, false, true},
      {"not D3D12", device_api::vulkan, true, true},
      {"no record of the module", device_api::d3d12, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before OnInitDevice, so that init as well as the present runs under the case's delivery
    // choice.
    ModuleOptions().d3d12_use_constant_buffer = c.delivery;
    FakeDevice device(c.api);
    if (c.record) {
      mods::shader::OnInitDevice(&device);
    }
    // Only mappings are cleared. The created list is kept, so the check on it below covers init as
    // well as the present.
    device.mappings.clear();
    Present(&device);
    EXPECT_TRUE(device.mappings.empty());
    EXPECT_TRUE(device.created.empty());
    if (c.record) {
      mods::shader::OnDestroyDevice(&device);
    }
  }
}

}  // namespace
}  // namespace luxara::testing
