// The fixture of the compute-core suites: one context per suite, always with the validation layer
// on (whatever the environment says), and every test fails on any validation error it causes.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/gpu/compute.h"

namespace luxara::sim::gpu {

class GpuCoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    OpenResult opened = ComputeContext::Open(OpenOptions{.validation = true});
    context_ = std::move(opened.context);
    open_error_ = opened.error;
  }

  // Errors raised while the device and instance are destroyed count too.
  static void TearDownTestSuite() {
    const size_t before = ComputeContext::ProcessValidationErrorCount();
    context_.reset();
    EXPECT_EQ(ComputeContext::ProcessValidationErrorCount(), before)
        << "validation errors while shutting down";
  }

  void SetUp() override {
    if (!context_) {
      GTEST_SKIP() << "no Vulkan compute device: " << open_error_;
    }
    errors_before_ = context_->ValidationErrorCount();
  }

  void TearDown() override {
    if (!context_) {
      return;
    }
    const std::vector<std::string> messages = context_->ValidationMessages();
    for (size_t i = errors_before_; i < messages.size(); ++i) {
      ADD_FAILURE() << "validation error: " << messages[i];
    }
  }

  ComputeContext& context() { return *context_; }

  template <class T>
  Buffer BufferOf(const std::vector<T>& values) {
    const Buffer buffer = context().CreateBuffer(values.size() * sizeof(T));
    context().Upload(buffer, std::as_bytes(std::span(values)));
    return buffer;
  }

 private:
  static inline std::unique_ptr<ComputeContext> context_;
  static inline std::string open_error_;
  size_t errors_before_ = 0;
};

inline std::vector<std::byte> BytesOf(const std::vector<float>& values) {
  const auto bytes = std::as_bytes(std::span(values));
  return {bytes.begin(), bytes.end()};
}

}  // namespace luxara::sim::gpu
