// The simulated swap chain: reports its back buffers' colour space to the add-on and publishes,
// as its native handle, the stand-in for the DXGI swap chain through which the add-on asks for
// the display's description.
#pragma once

#include "host/api.h"
#include "platform/display.h"
#include "sim/device/device.h"
#include "sim/device/unsimulated.h"

namespace luxara::sim {

class Swapchain final : public UnsimulatedSwapchain {
 public:
  Swapchain(Device& device, reshade::api::color_space color_space,
            const platform::OutputDescription& display);

  // Not movable: the native handle is this object's own address.
  Swapchain(const Swapchain&) = delete;
  Swapchain& operator=(const Swapchain&) = delete;

  reshade::api::color_space get_color_space() const override { return color_space_; }
  reshade::api::device* get_device() override { return &device_; }
  uint64_t get_native() const override;

  // The game switching its output between SDR and HDR.
  void SetColorSpace(reshade::api::color_space color_space) { color_space_ = color_space; }
  // The window moving to another display.
  void SetDisplay(const platform::OutputDescription& display) { dxgi_.description = display; }
  // Makes the output-description query fail at `step` (kNone: succeed again).
  void FailOutputQueryAt(platform::OutputQueryStep step) { dxgi_.failing_step = step; }

 private:
  Device& device_;
  reshade::api::color_space color_space_;
  platform::SimulatedDxgiChain dxgi_;
};

}  // namespace luxara::sim
