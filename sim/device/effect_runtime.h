// The host's effect runtime of a swap chain: what the host hands to overlays and to the
// reshade_present event. It is the swap chain as the host's effects see it, so every swap-chain
// question is answered by the swap chain it belongs to.
#pragma once

#include "sim/device/swapchain.h"
#include "sim/device/unsimulated.h"

namespace luxara::sim {

class EffectRuntime final : public SimObject<reshade::api::effect_runtime> {
 public:
  explicit EffectRuntime(Swapchain& swapchain) : swapchain_(swapchain) {}

  api::device* get_device() override { return swapchain_.get_device(); }
  void* get_hwnd() const override { return swapchain_.get_hwnd(); }
  api::resource* get_back_buffer(api::resource* result, uint32_t index) override {
    return swapchain_.get_back_buffer(result, index);
  }
  uint32_t get_back_buffer_count() const override { return swapchain_.get_back_buffer_count(); }
  uint32_t get_current_back_buffer_index() const override {
    return swapchain_.get_current_back_buffer_index();
  }
  bool check_color_space_support(api::color_space space) const override {
    return swapchain_.check_color_space_support(space);
  }
  api::color_space get_color_space() const override { return swapchain_.get_color_space(); }

 private:
  Swapchain& swapchain_;
};

}  // namespace luxara::sim
