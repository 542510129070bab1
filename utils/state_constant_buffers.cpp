// The constant buffers D3D10 and D3D11 command lists bind, per shader stage and slot, as the
// game's pushes of descriptors report them.
#include <bit>

#include "utils/state.h"

namespace luxara::utils::state {
namespace {

// The stage's row in the table: the position of its one bit, or -1.
int StageRow(uint32_t stage) {
  if (stage == 0 || (stage & (stage - 1)) != 0 || stage >= (1u << kConstantBufferStages)) {
    return -1;
  }
  return std::countr_zero(stage);
}

}  // namespace

StageConstantBuffers* ConstantBuffersOf(CommandListState& state) {
  if (auto* d3d11 = std::get_if<D3D11State>(&state.body)) {
    return &d3d11->constant_buffers;
  }
  if (auto* d3d10 = std::get_if<D3D10State>(&state.body)) {
    return &d3d10->constant_buffers;
  }
  return nullptr;
}

const ConstantBufferBinding* ConstantBufferAt(const CommandListState& state,
                                              reshade::api::shader_stage stage, uint32_t slot) {
  const StageConstantBuffers* buffers = ConstantBuffersOf(const_cast<CommandListState&>(state));
  const int row = StageRow(static_cast<uint32_t>(stage));
  if (buffers == nullptr || row < 0 || slot >= kConstantBufferSlots) {
    return nullptr;
  }
  return &buffers->slots[row][slot];
}

void RecordConstantBuffers(StageConstantBuffers& buffers, reshade::api::shader_stage stages,
                           reshade::api::pipeline_layout layout, uint32_t layout_param,
                           const reshade::api::descriptor_table_update& update) {
  if (update.type != reshade::api::descriptor_type::constant_buffer ||
      update.descriptors == nullptr) {
    return;
  }
  const auto* ranges = static_cast<const reshade::api::buffer_range*>(update.descriptors);
  const uint32_t mask = static_cast<uint32_t>(stages);
  for (uint32_t row = 0; row < kConstantBufferStages; ++row) {
    if ((mask & (1u << row)) == 0) {
      continue;
    }
    // Slots past the last are not the game's to bind; a run into them is kept up to the last.
    for (uint32_t i = 0; i < update.count && update.binding < kConstantBufferSlots - i; ++i) {
      const uint32_t slot = update.binding + i;
      buffers.slots[row][slot] = {true, layout, layout_param, ranges[i]};
    }
  }
}

}  // namespace luxara::utils::state
