// Recording what command lists bind beside their pipelines: render targets, viewports and
// scissors, dynamic states, buffers and the root bindings of both bind points, for every API.
// Every body keeps them in a BoundState (viewports and scissors of some APIs in lists), so each
// handler is written once for all of them. Each handler runs only while
// some add-on asked for its kind of state.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <variant>

#include "utils/state.h"

namespace luxara::utils::state {
namespace {

using reshade::api::descriptor_type;

constexpr uint32_t kGraphicsStages = 0xDF;
constexpr uint32_t kComputeStages = 0x3F20;
constexpr int32_t kDynamicStates[kDynamicStateCount] = {1000, 193, 57, 1008, 195, 1002, 175};

// Where a body keeps its viewports and scissors: lists for D3D9, OpenGL and Vulkan, fixed slots
// for the others.
template <class Body>
auto& ViewportsOf(Body& body) {
  if constexpr (requires { body.lists; }) {
    return body.lists;
  } else {
    return body.bound;
  }
}

// Calls `write` with what the command list's record holds beside its pipelines, if it has one.
template <class Write>
void WithBound(reshade::api::command_list* cmd_list, Write&& write) {
  if (CommandListState* record = GetState(cmd_list)) {
    write(BoundOf(*record));
  }
}

template <class Write>
void WithViewports(reshade::api::command_list* cmd_list, Write&& write) {
  if (CommandListState* record = GetState(cmd_list)) {
    std::visit([&](auto& body) { write(ViewportsOf(body)); }, record->body);
  }
}

// Entries [first, first + count) of a list, grown to hold them; false (nothing changed) when
// they reach past kMaxListedViewports.
template <class Entry>
bool StoreListed(SharedVector<Entry>& list, uint32_t first, uint32_t count, const Entry* entries) {
  if (entries == nullptr || first > kMaxListedViewports || count > kMaxListedViewports - first) {
    return false;
  }
  if (list.size() < first + count) {
    list.resize(first + count);
  }
  std::copy(entries, entries + count, list.begin() + first);
  return true;
}

// The bind points a shader_stage mask touches: graphics, compute, both or none.
struct BindPoints {
  bool graphics;
  bool compute;
};
BindPoints Touched(uint32_t stages) {
  return {(stages & kGraphicsStages) != 0, (stages & kComputeStages) != 0};
}

void ClearRoots(RootBindings& roots, reshade::api::pipeline_layout layout) {
  roots = RootBindings{};
  roots.layout = layout;
}

// A different layout replaces the current one and forgets what was bound under the old one.
void CompareLayouts(BoundState& body, uint32_t stages, reshade::api::pipeline_layout layout) {
  const BindPoints touched = Touched(stages);
  for (int point = 0; point < 2; ++point) {
    const bool touches = point == 0 ? touched.graphics : touched.compute;
    if (touches && body.roots[point].layout.handle != layout.handle) {
      ClearRoots(body.roots[point], layout);
    }
  }
}

// The one bind point of a push: exactly all graphics or all compute stages.
RootBindings* PushTarget(BoundState& body, uint32_t stages) {
  if (stages == kGraphicsStages) {
    return &body.roots[0];
  }
  return stages == kComputeStages ? &body.roots[1] : nullptr;
}

// Moves the values of every parameter but `except` to the front of the pool, so that the room
// left by pushes that shrank or moved is free again.
void CompactConstants(RootBindings& roots, uint32_t except) {
  uint32_t packed[kMaxRootParameters];
  uint32_t used = 0;
  for (uint32_t param = 0; param < kMaxRootParameters; ++param) {
    RootSlot& slot = roots.slots[param];
    if (param == except || slot.type != RootSlotType::kConstants) {
      continue;
    }
    std::memcpy(packed + used, roots.constants + slot.pool_offset, slot.count * sizeof(uint32_t));
    slot.pool_offset = used;
    used += slot.count;
  }
  std::memcpy(roots.constants, packed, used * sizeof(uint32_t));
  roots.constants_used = used;
}

// Where `count` values of `param` go in the pool: in place when its last push was as large,
// else after the values in use. False when they do not fit beside the other parameters' values,
// which a valid root signature never asks (it holds 64 dwords in all).
bool ReserveConstants(RootBindings& roots, uint32_t param, uint32_t count, uint32_t& offset) {
  const RootSlot& slot = roots.slots[param];
  if (slot.type == RootSlotType::kConstants && slot.count >= count) {
    offset = slot.pool_offset;
    return true;
  }
  if (count > kMaxRootParameters - roots.constants_used) {
    CompactConstants(roots, param);
    if (count > kMaxRootParameters - roots.constants_used) {
      return false;
    }
  }
  offset = roots.constants_used;
  roots.constants_used += count;
  return true;
}

void StoreConstants(RootBindings& roots, uint32_t param, uint32_t first, uint32_t count,
                    const void* values) {
  uint32_t offset = 0;
  if (!ReserveConstants(roots, param, count, offset)) {
    roots.slots[param] = RootSlot{};
    roots.valid &= ~(1ull << param);
    return;
  }
  std::memcpy(roots.constants + offset, values, count * sizeof(uint32_t));
  RootSlot& slot = roots.slots[param];
  slot = RootSlot{};
  slot.type = RootSlotType::kConstants;
  slot.first = first;
  slot.count = count;
  slot.pool_offset = offset;
  roots.valid |= 1ull << param;
  roots.changed = true;
}

bool IsSingleDirectDescriptor(uint32_t param, const reshade::api::descriptor_table_update& update) {
  const descriptor_type type = update.type;
  const bool direct_type = type == descriptor_type::buffer_shader_resource_view ||
                           type == descriptor_type::buffer_unordered_access_view ||
                           type == descriptor_type::constant_buffer ||
                           type == descriptor_type::acceleration_structure;
  return update.count == 1 && update.binding == 0 && update.array_offset == 0 &&
         param < kMaxRootParameters && direct_type;
}

}  // namespace

void OnBeginRenderPass(reshade::api::command_list* cmd_list, uint32_t count,
                       const reshade::api::render_pass_render_target_desc* rts,
                       const reshade::api::render_pass_depth_stencil_desc* ds) {
  if (count > kMaxRenderTargets) {
    return;
  }
  WithBound(cmd_list, [&](BoundState& body) {
    if (body.render_pass_depth++ != 0) {
      return;
    }
    for (uint32_t i = 0; i < count; ++i) {
      body.render_targets[i] = rts[i].view;
    }
    body.render_target_count = count;
    body.depth_stencil = ds != nullptr ? ds->view : reshade::api::resource_view{0};
    body.render_targets_changed = true;
  });
}

void OnEndRenderPass(reshade::api::command_list* cmd_list) {
  WithBound(cmd_list, [&](BoundState& body) {
    if (body.render_pass_depth != 0 && --body.render_pass_depth == 0) {
      body.render_target_count = 0;
      body.depth_stencil = {0};
      body.render_targets_changed = true;
    }
  });
}

void OnBindRenderTargetsAndDepthStencil(reshade::api::command_list* cmd_list, uint32_t count,
                                        const reshade::api::resource_view* rtvs,
                                        reshade::api::resource_view dsv) {
  if (count > kMaxRenderTargets) {
    return;
  }
  WithBound(cmd_list, [&](BoundState& body) {
    const uint32_t stored = rtvs != nullptr ? count : 0;
    std::copy(rtvs, rtvs + stored, body.render_targets);
    body.render_target_count = stored;
    body.depth_stencil = dsv;
    body.render_targets_changed = true;
  });
}

void OnBindPipelineStates(reshade::api::command_list* cmd_list, uint32_t count,
                          const reshade::api::dynamic_state* states, const uint32_t* values) {
  if (states == nullptr || values == nullptr) {
    return;
  }
  WithBound(cmd_list, [&](BoundState& body) {
    for (uint32_t i = 0; i < count; ++i) {
      const auto known = std::find(std::begin(kDynamicStates), std::end(kDynamicStates),
                                   static_cast<int32_t>(states[i]));
      if (known != std::end(kDynamicStates)) {
        const auto index = static_cast<uint32_t>(known - std::begin(kDynamicStates));
        body.dynamic_states[index] = values[i];
        body.valid_dynamic_states |= 1u << index;
      }
    }
  });
}

void OnBindViewports(reshade::api::command_list* cmd_list, uint32_t first, uint32_t count,
                     const reshade::api::viewport* viewports) {
  WithViewports(cmd_list, [&](auto& body) {
    if constexpr (std::is_same_v<std::decay_t<decltype(body)>, ViewportLists>) {
      body.viewports_changed |= StoreListed(body.viewports, first, count, viewports);
    } else if (first == 0 && count <= kMaxViewports && viewports != nullptr) {
      std::copy(viewports, viewports + count, body.viewports);
      body.valid_viewports = (1u << count) - 1;
      body.viewports_changed = true;
    }
  });
}

void OnBindScissorRects(reshade::api::command_list* cmd_list, uint32_t first, uint32_t count,
                        const reshade::api::rect* rects) {
  WithViewports(cmd_list, [&](auto& body) {
    if constexpr (std::is_same_v<std::decay_t<decltype(body)>, ViewportLists>) {
      body.scissors_changed |= StoreListed(body.scissors, first, count, rects);
    } else if (first == 0 && count <= kMaxViewports && rects != nullptr) {
      std::copy(rects, rects + count, body.scissors);
      body.valid_scissors = (1u << count) - 1;
      body.scissors_changed = true;
    }
  });
}

void OnBindIndexBuffer(reshade::api::command_list* cmd_list, reshade::api::resource buffer,
                       uint64_t offset, uint32_t index_size) {
  WithBound(cmd_list, [&](BoundState& body) {
    body.index_buffer = buffer;
    body.index_offset = offset;
    body.index_size = index_size;
    body.has_index_buffer = true;
  });
}

void OnBindVertexBuffers(reshade::api::command_list* cmd_list, uint32_t first, uint32_t count,
                         const reshade::api::resource* buffers, const uint64_t* offsets,
                         const uint32_t* strides) {
  if (first >= kMaxVertexBuffers || count > kMaxVertexBuffers - first || buffers == nullptr) {
    return;
  }
  WithBound(cmd_list, [&](BoundState& body) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t slot = first + i;
      body.vertex_buffers[slot] = buffers[i];
      body.vertex_offsets[slot] = offsets != nullptr ? offsets[i] : 0;
      body.vertex_strides[slot] = strides != nullptr ? strides[i] : 0;
      body.valid_vertex_buffers |= 1u << slot;
    }
  });
}

void OnPushConstants(reshade::api::command_list* cmd_list, reshade::api::shader_stage stages,
                     reshade::api::pipeline_layout layout, uint32_t layout_param, uint32_t first,
                     uint32_t count, const void* values) {
  WithBound(cmd_list, [&](BoundState& body) {
    const auto mask = static_cast<uint32_t>(stages);
    CompareLayouts(body, mask, layout);
    RootBindings* roots = PushTarget(body, mask);
    if (roots != nullptr && layout.handle != 0 && layout_param < kMaxRootParameters &&
        values != nullptr) {
      StoreConstants(*roots, layout_param, first, count, values);
    }
  });
}

namespace {

void StoreDescriptors(RootBindings& roots, uint32_t layout_param,
                      const reshade::api::descriptor_table_update& update) {
  RootSlot slot{};
  slot.descriptor_type = update.type;
  if (IsSingleDirectDescriptor(layout_param, update)) {
    slot.type = RootSlotType::kDescriptor;
    if (update.type == descriptor_type::constant_buffer) {
      slot.buffer = *static_cast<const reshade::api::buffer_range*>(update.descriptors);
    } else {
      slot.view = *static_cast<const reshade::api::resource_view*>(update.descriptors);
    }
  } else {
    slot.type = RootSlotType::kTableUpdate;
    slot.table = update.table;
    slot.update_binding = update.binding;
    slot.update_array_offset = update.array_offset;
    slot.count = update.count;
  }
  roots.slots[layout_param] = slot;
  roots.valid |= 1ull << layout_param;
  roots.changed = true;
}

}  // namespace

void OnPushDescriptors(reshade::api::command_list* cmd_list, reshade::api::shader_stage stages,
                       reshade::api::pipeline_layout layout, uint32_t layout_param,
                       const reshade::api::descriptor_table_update& update) {
  CommandListState* record = GetState(cmd_list);
  if (record == nullptr) {
    return;
  }
  // D3D10 and D3D11 bind constant buffers per stage and slot as well.
  if (StageConstantBuffers* buffers = ConstantBuffersOf(*record)) {
    RecordConstantBuffers(*buffers, stages, layout, layout_param, update);
  }
  BoundState& body = BoundOf(*record);
  const auto mask = static_cast<uint32_t>(stages);
  CompareLayouts(body, mask, layout);
  RootBindings* roots = PushTarget(body, mask);
  if (update.descriptors != nullptr && update.count != 0 && layout.handle != 0 &&
      roots != nullptr && layout_param < kMaxRootParameters) {
    StoreDescriptors(*roots, layout_param, update);
  }
}

void OnBindDescriptorTables(reshade::api::command_list* cmd_list, reshade::api::shader_stage stages,
                            reshade::api::pipeline_layout layout, uint32_t first, uint32_t count,
                            const reshade::api::descriptor_table* tables) {
  if (first > kMaxRootParameters || count > kMaxRootParameters - first) {
    return;
  }
  WithBound(cmd_list, [&](BoundState& body) {
    const auto mask = static_cast<uint32_t>(stages);
    CompareLayouts(body, mask, layout);
    if (tables == nullptr ||
        !(SharedOption(Option::kTrackAll) || SharedOption(Option::kTrackDescriptorTables))) {
      return;
    }
    const BindPoints touched = Touched(mask);
    for (int point = 0; point < 2; ++point) {
      if (!(point == 0 ? touched.graphics : touched.compute)) {
        continue;
      }
      RootBindings& roots = body.roots[point];
      for (uint32_t i = 0; i < count; ++i) {
        RootSlot& slot = roots.slots[first + i];
        slot = RootSlot{};
        slot.type = RootSlotType::kTable;
        slot.table = tables[i];
        roots.valid |= 1ull << (first + i);
      }
      roots.changed = true;
    }
  });
}

}  // namespace luxara::utils::state
