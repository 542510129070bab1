// The simulated device: a host device object tagged with a graphics API (D3D12 unless a test
// asks for another). It is the base that the simulated D3D12 device grows from.
#pragma once

#include "host/api.h"
#include "sim/device/private_data.h"

namespace luxara::sim {

class Device final : public reshade::api::device {
 public:
  explicit Device(reshade::api::device_api api = reshade::api::device_api::d3d12) : api_(api) {}

  reshade::api::device_api get_api() const override { return api_; }

  bool get_private_data(const reshade::api::guid& key, uint64_t* data) const override {
    return private_data_.Get(key, data);
  }
  void set_private_data(const reshade::api::guid& key, uint64_t data) override {
    private_data_.Set(key, data);
  }
  // The simulation has no native D3D12 device to hand out.
  uint64_t get_native() const override { return 0; }

 private:
  reshade::api::device_api api_;
  PrivateData private_data_;
};

}  // namespace luxara::sim
