// Unloading the built add-on while the game goes on: what the add-on attached to the game's
// objects goes with it, and a callback running on another thread when the host unloads it
// finishes before the add-on's code is unmapped.
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "sim/device/unsimulated.h"
#include "sim/host/sim_host.h"

namespace {

namespace api = reshade::api;
using luxara::sim::FireEvent;

// The first eight bytes of the key of the injection module's device record; the rest of the key
// differs from one copy of the module to the next.
constexpr uint8_t kDeviceRecordKeyHead[8] = {0x9C, 0x7B, 0x8E, 0x01, 0xFD, 0x23, 0x63, 0x78};

// A D3D12 device that shows which private values it carries.
class Device final : public luxara::sim::UnsimulatedDevice {
 public:
  api::device_api get_api() const override { return api::device_api::d3d12; }
  void set_private_data(const uint8_t key[16], uint64_t data) override {
    UnsimulatedDevice::set_private_data(key, data);
    std::lock_guard hold(mutex_);
    std::array<uint8_t, 16> stored;
    std::memcpy(stored.data(), key, stored.size());
    if (data == 0) {
      values_.erase(stored);
    } else {
      values_[stored] = data;
    }
  }
  // How many values it carries under a key of the injection module's records.
  int DeviceRecords() const {
    std::lock_guard hold(mutex_);
    int count = 0;
    for (const auto& [key, value] : values_) {
      count += std::memcmp(key.data(), kDeviceRecordKeyHead, sizeof(kDeviceRecordKeyHead)) == 0;
    }
    return count;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::array<uint8_t, 16>, uint64_t> values_;
};

class AddonUnload : public ::testing::Test {
 protected:
  void SetUp() override {
    luxara::sim::ResetHost();
    luxara::sim::SetStderrLogLevel(0);
  }
  void TearDown() override { luxara::sim::ResetHost(); }

  static luxara::sim::LoadedAddon Load(const std::string& path = LUXARA_ADDON_PATH) {
    const luxara::sim::LoadOutcome outcome = luxara::sim::LoadAddon(path);
    EXPECT_TRUE(outcome.loaded) << outcome.error;
    return outcome.addon;
  }
  static void Unload(const luxara::sim::LoadedAddon& addon) {
    const luxara::sim::UnloadOutcome outcome = luxara::sim::UnloadAddon(addon);
    EXPECT_TRUE(outcome.unloaded);
    EXPECT_EQ(outcome.stale_event_callbacks, 0u);
  }
};

// The device outlives the add-on; the next copy loaded sees the device destroyed.
TEST_F(AddonUnload, TheDeviceRecordLeavesWithTheAddonAndTheNextCopyDestroysTheDeviceCleanly) {
  Device device;
  const luxara::sim::LoadedAddon first = Load();
  FireEvent<api::addon_event::init_device>(static_cast<api::device*>(&device));
  ASSERT_EQ(device.DeviceRecords(), 1);
  Unload(first);
  EXPECT_EQ(device.DeviceRecords(), 0) << "the unloaded add-on left its record on the device";

  const luxara::sim::LoadedAddon second = Load();
  FireEvent<api::addon_event::destroy_device>(static_cast<api::device*>(&device));
  EXPECT_EQ(device.DeviceRecords(), 0);
  Unload(second);
}

// A second add-on of the framework (a copy of the file, with its own code and statics) keeps its
// own record on the same device, and each copy's unload takes back only its own.
TEST_F(AddonUnload, TwoCopiesKeepOneRecordEachOnADeviceAndTakeBackTheirOwn) {
  namespace fs = std::filesystem;
  const fs::path directory(LUXARA_TEST_OUTPUT_DIR);
  fs::create_directories(directory);
  const fs::path second_file = directory / "second-copy.addon64";
  // A new file rather than an overwrite: a copy loaded earlier may still map the old one.
  fs::remove(second_file);
  fs::copy_file(LUXARA_ADDON_PATH, second_file);
  Device device;
  const luxara::sim::LoadedAddon first = Load();
  const luxara::sim::LoadedAddon second = Load(second_file.string());
  FireEvent<api::addon_event::init_device>(static_cast<api::device*>(&device));
  EXPECT_EQ(device.DeviceRecords(), 2);
  Unload(first);
  EXPECT_EQ(device.DeviceRecords(), 1);
  FireEvent<api::addon_event::destroy_device>(static_cast<api::device*>(&device));
  EXPECT_EQ(device.DeviceRecords(), 0);
  Unload(second);
}

// A swap chain whose first question blocks until the host has begun to unload the add-on, and a
// while longer: the add-on's handler is then still running when its detach starts.
class SlowSwapchain final : public luxara::sim::UnsimulatedSwapchain {
 public:
  api::device* get_device() override {
    entered.store(true);
    while (!unloading.load()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Back into the add-on: its guard catches this and logs it on the way out.
    throw std::runtime_error("swap chain gone");
  }
  api::color_space get_color_space() const override { return api::color_space::hdr10_st2084; }
  std::atomic<bool> entered{false};
  std::atomic<bool> unloading{false};
};

TEST_F(AddonUnload, UnloadWaitsForACallbackRunningOnAnotherThread) {
  const luxara::sim::LoadedAddon addon = Load();
  SlowSwapchain swapchain;
  std::thread game([&] {
    FireEvent<api::addon_event::init_swapchain>(static_cast<api::swapchain*>(&swapchain), false);
  });
  while (!swapchain.entered.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  swapchain.unloading.store(true);
  Unload(addon);
  game.join();
  bool logged = false;
  for (const luxara::sim::LogLine& line : luxara::sim::LogLines()) {
    logged = logged || line.text == "host::Guard(Exception in init_swapchain: swap chain gone)";
  }
  EXPECT_TRUE(logged) << "the handler did not finish before the add-on was unloaded";
}

}  // namespace
