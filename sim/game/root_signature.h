// The game's root signature for its compute passes: four descriptor tables, each starting at
// register 0 of space 0 — 128 shader resources, 14 constant buffers, 16 unordered-access views
// and 16 samplers. Every one of the seven programs runs with it.
#pragma once

#include <array>

#include "host/pipeline.h"

namespace luxara::sim::game {

namespace api = reshade::api;

enum RootParam : uint32_t { kShaderResources = 0, kConstantBuffers, kUnorderedAccess, kSamplers };
inline constexpr uint32_t kRootParamCount = 4;

inline constexpr uint32_t kShaderResourceCount = 128;
inline constexpr uint32_t kConstantBufferCount = 14;
inline constexpr uint32_t kUnorderedAccessCount = 16;
inline constexpr uint32_t kSamplerCount = 16;

// The parameters point at the object's own ranges: keep it alive while they are used.
struct GameRootSignature {
  GameRootSignature();
  GameRootSignature(const GameRootSignature&) = delete;
  GameRootSignature& operator=(const GameRootSignature&) = delete;

  std::array<api::descriptor_range, kRootParamCount> ranges;
  std::array<api::pipeline_layout_param, kRootParamCount> params;
};

// The descriptor type of each table's range.
api::descriptor_type TableType(RootParam param);

}  // namespace luxara::sim::game
