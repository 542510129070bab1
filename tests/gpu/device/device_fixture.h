// The fixture of the simulated-device suites: one compute context per suite with the validation
// layer on, a device on it, the device's log lines kept for the test, and every validation
// error failing the test that caused it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/device/device.h"
#include "sim/device/device_log.h"
#include "sim/game/forged_bytecode.h"
#include "sim/game/root_signature.h"
#include "sim/gpu/compute.h"

namespace luxara::tests {

namespace api = reshade::api;

class DeviceTest : public ::testing::Test {
 public:
  // A 2D (depth 1) or 3D RGBA32F texture resource of the given size.
  static api::resource_desc TextureDesc(uint32_t width, uint32_t height, uint16_t depth = 1);

 protected:
  static void SetUpTestSuite() {
    sim::gpu::OpenResult opened = sim::gpu::ComputeContext::Open({.validation = true});
    context_ = std::move(opened.context);
    open_error_ = opened.error;
  }
  static void TearDownTestSuite() { context_.reset(); }

  void SetUp() override {
    if (!context_) {
      GTEST_SKIP() << "no Vulkan compute device: " << open_error_;
    }
    errors_before_ = context_->ValidationErrorCount();
    Lines().clear();
    sim::SetDeviceLogSink([](int, const std::string& line) {
      const std::lock_guard lock(LinesMutex());
      Lines().push_back(line);
    });
  }

  void TearDown() override {
    sim::SetDeviceLogSink(nullptr);
    if (!context_) {
      return;
    }
    const std::vector<std::string> messages = context_->ValidationMessages();
    for (size_t i = errors_before_; i < messages.size(); ++i) {
      ADD_FAILURE() << "validation error: " << messages[i];
    }
  }

  sim::gpu::ComputeContext& gpu() { return *context_; }

  static std::vector<std::string> DeviceLogLines() {
    const std::lock_guard lock(LinesMutex());
    return Lines();
  }

 private:
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static std::mutex& LinesMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static inline std::unique_ptr<sim::gpu::ComputeContext> context_;
  static inline std::string open_error_;
  size_t errors_before_ = 0;
};

inline api::resource_desc DeviceTest::TextureDesc(uint32_t width, uint32_t height, uint16_t depth) {
  api::resource_desc desc{};
  desc.type = depth > 1 ? api::resource_type::texture_3d : api::resource_type::texture_2d;
  desc.texture = {width, height, depth, 1, api::format{2}, 1};
  desc.heap = api::memory_heap::gpu_only;
  desc.usage = static_cast<api::resource_usage>(0x88);
  return desc;
}

}  // namespace luxara::tests
