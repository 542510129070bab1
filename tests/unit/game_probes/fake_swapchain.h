// A swap chain on a device of a chosen API, whose native handle is the simulation's stand-in for
// a DXGI swap chain, so that a test decides what the display reports.
#pragma once

#include "host/api.h"
#include "platform/display.h"
#include "sim/device/dxgi_chain.h"
#include "sim/device/unsimulated.h"

namespace luxara::testing {

class FakeDevice final : public sim::UnsimulatedDevice {
 public:
  explicit FakeDevice(reshade::api::device_api api) : api_(api) {}
  reshade::api::device_api get_api() const override { return api_; }

 private:
  reshade::api::device_api api_;
};

class FakeSwapchain final : public sim::UnsimulatedSwapchain {
 public:
  FakeSwapchain(reshade::api::device_api api, uint32_t dxgi_color_space, float max_luminance,
                platform::OutputQueryStep failing_step = platform::OutputQueryStep::kNone)
      : device_(api) {
    dxgi_.description.color_space = dxgi_color_space;
    dxgi_.description.max_luminance = max_luminance;
    dxgi_.failing_step = failing_step;
  }
  reshade::api::color_space get_color_space() const override {
    return reshade::api::color_space::hdr10_st2084;
  }
  reshade::api::device* get_device() override { return &device_; }
  uint64_t get_native() const override { return reinterpret_cast<uint64_t>(&dxgi_); }

 private:
  FakeDevice device_;
  sim::SimulatedDxgiChain dxgi_;
};

}  // namespace luxara::testing
