// The built add-on's callbacks never let an exception reach the host: a handler that throws is
// logged once, at error level and by event, and the host carries on as if it had not been there.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/device/device.h"
#include "sim/device/unsimulated.h"
#include "sim/host/sim_host.h"

namespace luxara {
namespace {

using reshade::api::addon_event;

// A swap chain lost under the game's feet: every question about it throws.
class LostSwapchain final : public sim::UnsimulatedSwapchain {
 public:
  reshade::api::device* get_device() override { throw std::runtime_error("device removed"); }
  reshade::api::color_space get_color_space() const override {
    throw std::runtime_error("swap chain lost");
  }
};

std::vector<std::string> ErrorLines() {
  std::vector<std::string> lines;
  for (const sim::LogLine& line : sim::LogLines()) {
    if (line.level == 1) {
      lines.push_back(line.text);
    }
  }
  return lines;
}

class CallbackGuard : public ::testing::Test {
 protected:
  void SetUp() override {
    sim::ResetHost();
    sim::SetStderrLogLevel(0);
    sim::LoadOutcome outcome = sim::LoadAddon(LUXARA_ADDON_PATH);
    ASSERT_TRUE(outcome.loaded) << outcome.error;
    addon_ = outcome.addon;
  }
  void TearDown() override {
    sim::UnloadAddon(addon_);
    sim::ResetHost();
  }

  sim::LoadedAddon addon_;
};

TEST_F(CallbackGuard, AThrowingHandlerIsLoggedOnceByEventAndTheHostCarriesOn) {
  LostSwapchain lost;
  auto* chain = static_cast<reshade::api::swapchain*>(&lost);
  ASSERT_NO_THROW({
    for (int frame = 0; frame < 3; ++frame) {
      sim::FireEvent<addon_event::present>(static_cast<reshade::api::command_queue*>(nullptr),
                                           chain, nullptr, nullptr, 0u, nullptr);
    }
    sim::FireEvent<addon_event::init_swapchain>(chain, false);
  });

  const std::vector<std::string> errors = ErrorLines();
  const std::vector<std::string> expected = {
      "host::Guard(Exception in present: swap chain lost)",
      "host::Guard(Exception in init_swapchain: device removed)",
  };
  EXPECT_EQ(errors, expected);
}

}  // namespace
}  // namespace luxara
