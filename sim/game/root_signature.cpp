#include "sim/game/root_signature.h"

namespace luxara::sim::game {
namespace {

constexpr uint32_t kCounts[kRootParamCount] = {kShaderResourceCount, kConstantBufferCount,
                                               kUnorderedAccessCount, kSamplerCount};

}  // namespace

api::descriptor_type TableType(RootParam param) {
  switch (param) {
    case kShaderResources:
      return api::descriptor_type::texture_shader_resource_view;
    case kConstantBuffers:
      return api::descriptor_type::constant_buffer;
    case kUnorderedAccess:
      return api::descriptor_type::texture_unordered_access_view;
    case kSamplers:
      return api::descriptor_type::sampler;
  }
  return api::descriptor_type::sampler;
}

GameRootSignature::GameRootSignature() {
  for (uint32_t i = 0; i < kRootParamCount; ++i) {
    ranges[i] = {0,
                 0,
                 0,
                 kCounts[i],
                 api::shader_stage::all_compute,
                 1,
                 TableType(static_cast<RootParam>(i))};
    params[i] = {};
    params[i].type = api::pipeline_layout_param_type::descriptor_table;
    params[i].descriptor_table = {1, &ranges[i]};
  }
}

}  // namespace luxara::sim::game
