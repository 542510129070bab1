// The simulated swap chain: holds the game's back buffers, reports their colour space to the
// add-on and publishes, as its native handle, the stand-in for the DXGI swap chain through which
// the add-on asks for the display's description.
#pragma once

#include <vector>

#include "host/api.h"
#include "platform/display.h"
#include "sim/device/device.h"
#include "sim/device/dxgi_chain.h"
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
  api::resource* get_back_buffer(api::resource* result, uint32_t index) override;
  uint32_t get_back_buffer_count() const override {
    return static_cast<uint32_t>(back_buffers_.size());
  }
  uint32_t get_current_back_buffer_index() const override { return current_; }

  // The textures the game renders its frames into, created on the device by the game.
  void SetBackBuffers(std::vector<api::resource> back_buffers) {
    back_buffers_ = std::move(back_buffers);
    current_ = 0;
  }
  // After a present, the next back buffer is current.
  void AdvanceBackBuffer() {
    current_ = back_buffers_.empty() ? 0 : (current_ + 1) % get_back_buffer_count();
  }

  // The game switching its output between SDR and HDR.
  void SetColorSpace(reshade::api::color_space color_space) { color_space_ = color_space; }
  // The window moving to another display.
  void SetDisplay(const platform::OutputDescription& display) { dxgi_.description = display; }
  // Makes the output-description query fail at `step` (kNone: succeed again).
  void FailOutputQueryAt(platform::OutputQueryStep step) { dxgi_.failing_step = step; }

 private:
  Device& device_;
  reshade::api::color_space color_space_;
  SimulatedDxgiChain dxgi_;
  std::vector<api::resource> back_buffers_;
  uint32_t current_ = 0;
};

}  // namespace luxara::sim
