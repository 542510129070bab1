// The simulated device: a host device object tagged with a graphics API (D3D12 unless a test
// asks for another). It is the base that the simulated D3D12 device grows from; every method it
// does not simulate yet answers as UnsimulatedDevice does.
#pragma once

#include "host/api.h"
#include "sim/device/unsimulated.h"

namespace luxara::sim {

class Device final : public UnsimulatedDevice {
 public:
  explicit Device(reshade::api::device_api api = reshade::api::device_api::d3d12) : api_(api) {}

  reshade::api::device_api get_api() const override { return api_; }

 private:
  reshade::api::device_api api_;
};

}  // namespace luxara::sim
