// What a pipeline layout already costs and uses, measured against a D3D12 root signature, which
// holds at most 64 dwords: the same budget is applied on every API, with each API's own way of
// paying for a parameter. One scan gives everything the layout planning needs to decide where
// the constant block can go.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "host/api.h"

namespace luxara::mods::shader {

// The 64-dword budget of a D3D12 root signature.
inline constexpr uint32_t kRootDwordBudget = 64;

// The cbv_end of a layout with an unbounded constant-buffer range in the injection space: no
// register is left after it.
inline constexpr uint32_t kRegistersExhausted = UINT32_MAX;

// D3D9, D3D11 and D3D12 place the block by constant-buffer register; the other APIs do not.
bool UsesConstantBufferRegisters(reshade::api::device_api api);
// D3D9, D3D10, D3D11 and D3D12: the APIs whose log lines speak of registers.
bool IsDirect3D(reshade::api::device_api api);

struct LayoutScan {
  uint32_t push_constant_params = 0;
  // Root dwords the game's parameters take.
  uint32_t root_dwords = 0;
  // One past the highest constant-buffer register used in the injection space (D3D9, D3D11,
  // D3D12); kRegistersExhausted when a range runs to the end of the register file.
  uint32_t cbv_end = 0;
  // The first push-descriptors-with-static-samplers parameter whose first range carries static
  // samplers: additions go before it (D3D9, D3D11, D3D12).
  std::optional<uint32_t> static_sampler_position;
  // Vulkan: the end of the push-constant ranges, in 32-bit values.
  uint32_t push_constant_end = 0;
  // Vulkan: the first push-constant parameter that every required stage already sees.
  std::optional<uint32_t> extendable_range;
  // Vulkan: required stages that no push-constant range up to the extendable one covers.
  reshade::api::shader_stage stages_to_cover{};
};

struct ScanSettings {
  reshade::api::device_api api;
  uint32_t injection_space;
  reshade::api::shader_stage vulkan_push_constant_stages;
};

LayoutScan ScanLayout(const ScanSettings& settings,
                      std::span<const reshade::api::pipeline_layout_param> params);

// Root dwords the first of the extra descriptor parameters costs (0 when there are none, and on
// Vulkan, where descriptor sets cost nothing).
uint32_t DescriptorInjectionCost(reshade::api::device_api api,
                                 std::span<const reshade::api::pipeline_layout_param> extra);

}  // namespace luxara::mods::shader
