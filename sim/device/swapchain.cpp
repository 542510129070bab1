/*
 * Holds the colour space, back buffers and display description the add-on queries; get_native
 * gives the address of the dxgi_ member, so SetDisplay changes what an earlier handle leads to.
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

// An index past the end yields a zero handle.
api::resource* Swapchain::get_back_buffer(api::resource* result, uint32_t index) {
  *result = index < back_buffers_.size() ? back_buffers_[index] : api::resource{0};
  return result;
}

}  // namespace luxara::sim
