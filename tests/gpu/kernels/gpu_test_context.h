// The Vulkan compute context every GPU test shares, opened once per test executable, and the
// compiled test kernels and programs it runs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "sim/gpu/compute.h"

namespace luxara::tests {

// The process's compute context (lavapipe here). A test that cannot get one fails: these suites
// exist to run on the GPU, so skipping would hide a broken setup.
inline sim::gpu::ComputeContext& GpuContext() {
  static const std::unique_ptr<sim::gpu::ComputeContext> context = [] {
    sim::gpu::OpenResult opened = sim::gpu::ComputeContext::Open();
    if (!opened.context) {
      ADD_FAILURE() << "no Vulkan compute device: " << opened.error;
    }
    return std::move(opened.context);
  }();
  if (!context) {
    throw std::runtime_error("no Vulkan compute device");
  }
  return *context;
}

// Fails the run if the Vulkan validation layer (on when LUXARA_VK_VALIDATION is set) reported
// any error while the suite's programs ran.
class ValidationErrorCheck : public ::testing::Environment {
 public:
  void TearDown() override {
    EXPECT_EQ(sim::gpu::ComputeContext::ProcessValidationErrorCount(), 0u);
    if (sim::gpu::ComputeContext::ProcessValidationErrorCount() != 0) {
      for (const std::string& message : GpuContext().ValidationMessages()) {
        ADD_FAILURE() << message;
      }
    }
  }
};
inline ::testing::Environment* const kValidationErrorCheck =
    ::testing::AddGlobalTestEnvironment(new ValidationErrorCheck);

}  // namespace luxara::tests
