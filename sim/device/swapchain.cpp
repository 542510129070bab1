/*
 * Copies the display description into the simulated DXGI chain, whose address inside this object
 * serves as the native handle.
 */
#include "sim/device/swapchain.h"

namespace luxara::sim {

Swapchain::Swapchain(Device& device, reshade::api::color_space color_space,
                     const platform::OutputDescription& display)
    : device_(device), color_space_(color_space) {
  dxgi_.description = display;
}

uint64_t Swapchain::get_native() const {
  return reinterpret_cast<uint64_t>(&dxgi_);
}

}  // namespace luxara::sim
