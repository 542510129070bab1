// What the benchmarks of the injection path share: a D3D12 device and a command list that do
// nothing with what they are given, the game's root signature extended by the injection module,
// and programs made up from a seed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/support/host_objects.h"
#include "mods/layout_planning.h"
#include "mods/layout_records.h"
#include "mods/shader.h"
#include "sim/device/unsimulated.h"
#include "utils/pipeline_layout.h"

namespace luxara::bench {

class PushDevice final : public WithPrivateData<sim::UnsimulatedDevice> {
 public:
  reshade::api::device_api get_api() const override { return reshade::api::device_api::d3d12; }
};

class PushCommandList final : public WithPrivateData<sim::UnsimulatedCommandList> {
 public:
  explicit PushCommandList(reshade::api::device* device) : device_(device) {}
  reshade::api::device* get_device() override { return device_; }
  __attribute__((noinline)) void push_constants(reshade::api::shader_stage,
                                                reshade::api::pipeline_layout, uint32_t, uint32_t,
                                                uint32_t count, const void* values) override {
    benchmark::DoNotOptimize(values);
    benchmark::DoNotOptimize(count);
    ++pushes;
  }
  void bind_pipeline(reshade::api::pipeline_stage, reshade::api::pipeline pipeline) override {
    benchmark::DoNotOptimize(pipeline);
  }

  // The pushes that reached this list: a benchmark of the swapped programs' commands checks that
  // it measured some.
  uint64_t pushes = 0;

 private:
  reshade::api::device* device_;
};

// Bytes that differ from seed to seed, standing in for a program.
inline std::vector<uint8_t> MadeUpCode(uint32_t seed, size_t size) {
  std::vector<uint8_t> code(size);
  for (size_t i = 0; i < size; ++i) {
    code[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  }
  return code;
}

// The game's root signature of four descriptor tables, extended by the injection module and
// tracked as the host creates it.
inline reshade::api::pipeline_layout GameLayout(reshade::api::device* device) {
  namespace api = reshade::api;
  static const api::descriptor_range ranges[] = {
      {0, 0, 0, 128, api::shader_stage::all, 1, api::descriptor_type::texture_shader_resource_view},
      {0, 0, 0, 14, api::shader_stage::all, 1, api::descriptor_type::constant_buffer},
      {0, 0, 0, 16, api::shader_stage::all, 1, api::descriptor_type::texture_unordered_access_view},
      {0, 0, 0, 16, api::shader_stage::all, 1, api::descriptor_type::sampler},
  };
  std::vector<api::pipeline_layout_param> params(4);
  for (size_t i = 0; i < params.size(); ++i) {
    params[i].type = api::pipeline_layout_param_type::descriptor_table;
    params[i].descriptor_table = {1, &ranges[i]};
  }
  uint32_t count = static_cast<uint32_t>(params.size());
  api::pipeline_layout_param* given = params.data();
  mods::shader::OnCreatePipelineLayout(device, count, given);
  const api::pipeline_layout created{0x7ff800000000ull};
  utils::pipeline_layout::OnInitPipelineLayout(device, count, given, created);
  mods::shader::OnInitPipelineLayout(device, count, given, created);
  return created;
}

}  // namespace luxara::bench
