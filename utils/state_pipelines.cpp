// The pipeline slots of every API's body: binding, querying and forgetting.
#include <iterator>

#include "utils/stage_bits.h"
#include "utils/state.h"

namespace luxara::utils::state {
namespace {

using pipeline::PipelineKind;
using reshade::api::device_api;

constexpr uint32_t kAllStages = stage_bits::kAll;

// The pipeline_stage bits each slot answers, per stage-at-a-time API.
namespace bits = stage_bits;
// An entry's position is both the index into the body's `slots` and the bit number in `valid`. The
// loops run to std::size(body.slots), so a table needs as many entries as its body has slots.
constexpr uint32_t kD3D9Slots[] = {bits::kVertex, bits::kPixel, bits::kInputAssembler};
// Geometry and stream output share slot 1: a bind or query naming either bit lands there.
constexpr uint32_t kD3D10Slots[] = {bits::kVertex,      bits::kGeometry | bits::kStreamOutput,
                                    bits::kPixel,       bits::kInputAssembler,
                                    bits::kRasterizer,  bits::kDepthStencil,
                                    bits::kOutputMerger};
constexpr uint32_t kD3D11Slots[] = {bits::kVertex,         bits::kHull,
                                    bits::kDomain,         bits::kGeometry | bits::kStreamOutput,
                                    bits::kPixel,          bits::kCompute,
                                    bits::kInputAssembler, bits::kRasterizer,
                                    bits::kDepthStencil,   bits::kOutputMerger};
constexpr uint32_t kOpenGLSlots[] = {bits::kVertex,         bits::kHull,       bits::kDomain,
                                     bits::kGeometry,       bits::kPixel,      bits::kCompute,
                                     bits::kInputAssembler, bits::kRasterizer, bits::kDepthStencil,
                                     bits::kOutputMerger};

// Picks the table at compile time. Bodies other than the three D3D ones named here take the OpenGL
// table.
template <class Body>
constexpr const uint32_t* SlotBits() {
  if constexpr (std::is_same_v<Body, D3D9State>) {
    return kD3D9Slots;
  } else if constexpr (std::is_same_v<Body, D3D10State>) {
    return kD3D10Slots;
  } else if constexpr (std::is_same_v<Body, D3D11State>) {
    return kD3D11Slots;
  } else {
    return kOpenGLSlots;
  }
}

// Clears the slot contents as well as `valid` and `serial`, whereas the unbind in BindStageSlots
// leaves old contents behind cleared bits.
template <size_t N>
void ResetSlots(StageSlots<N>& body) {
  for (PipelineSlot& slot : body.slots) {
    slot = PipelineSlot{};
  }
  body.valid = 0;
  body.serial = 0;
}

template <class Body>
void BindStageSlots(Body& body, uint32_t stages, reshade::api::pipeline pipeline,
                    PipelineKind kind) {
  // A null pipeline for all stages forgets everything by clearing the bits alone. A null pipeline
  // for fewer stages takes the path below and is recorded as a valid slot holding handle 0.
  if (stages == kAllStages && pipeline.handle == 0) {
    body.valid = 0;
    body.serial = 0;
    return;
  }
  // Raised once per call, so slots filled by the same bind share a serial and a later bind has a
  // higher one. The first bind after a reset stores 1.
  ++body.serial;
  const uint32_t* bits = SlotBits<Body>();
  for (size_t i = 0; i < std::size(body.slots); ++i) {
    // One bind may fill several slots. On D3D11, vertex | pixel fills slots 0 and 4, which sets
    // 0b10001 in `valid`.
    if ((bits[i] & stages) != 0) {
      body.slots[i] = {stages, pipeline, kind, body.serial};
      body.valid |= 1u << i;
    }
  }
}

// The first slot whose bits overlap `stage` decides the answer, even when it is not valid. `out`
// is written only when a valid slot is found, so a caller must not read it after a miss. A
// returned handle of 0 can mean no matching slot, an unbound one or a recorded null pipeline.
template <class Body>
reshade::api::pipeline StageSlotPipeline(const Body& body, uint32_t stage, PipelineSlot* out) {
  const uint32_t* bits = SlotBits<Body>();
  for (size_t i = 0; i < std::size(body.slots); ++i) {
    if ((bits[i] & stage) != 0 && stage != 0) {
      if ((body.valid & (1u << i)) == 0) {
        return {0};
      }
      if (out != nullptr) {
        *out = body.slots[i];
      }
      return body.slots[i].pipeline;
    }
  }
  return {0};
}

}  // namespace

// The body chosen here decides which branch the visitors below take for the command list. D3D12
// leaves the switch by `break` and shares the final return with values that match no case.
StateBody BodyFor(device_api api) {
  switch (api) {
    case device_api::d3d9:
      return D3D9State{};
    case device_api::d3d10:
      return D3D10State{};
    case device_api::d3d11:
      return D3D11State{};
    case device_api::opengl:
      return OpenGLState{};
    case device_api::vulkan:
      return VulkanState{};
    case device_api::d3d12:
      break;
  }
  return D3D12State{};
}

void BindStageSlotPipeline(CommandListState& state, uint32_t stages,
                           reshade::api::pipeline pipeline, PipelineKind kind) {
  std::visit(
      [&](auto& body) {
        using Body = std::decay_t<decltype(body)>;
        // The test must be `if constexpr`: both branches are instantiated per body type, and
        // BindStageSlots needs a slot table and `valid` bits.
        if constexpr (std::is_base_of_v<KindSlotState, Body>) {
          BindKindSlots(body, stages, pipeline, kind);
        } else {
          BindStageSlots(body, stages, pipeline, kind);
        }
      },
      state.body);
}

reshade::api::pipeline GetStageSlotPipeline(const CommandListState& state, uint32_t stage,
                                            PipelineSlot* slot) {
  return std::visit(
      [&](const auto& body) -> reshade::api::pipeline {
        using Body = std::decay_t<decltype(body)>;
        if constexpr (std::is_base_of_v<KindSlotState, Body>) {
          return {0};  // GetPipeline reads these bodies itself
        } else {
          return StageSlotPipeline(body, stage, slot);
        }
      },
      state.body);
}

// Empties the state in place: the variant keeps its alternative, so the list stays with the body
// of its API.
void Reset(CommandListState& state) {
  std::visit(
      [](auto& body) {
        using Body = std::decay_t<decltype(body)>;
        if constexpr (std::is_base_of_v<KindSlotState, Body>) {
          body = Body{};
        } else {
          ResetSlots(body);
          body.bound = BoundState{};
          // Only some bodies have viewport lists; the requires-expression drops this assignment
          // for the others.
          if constexpr (requires { body.lists; }) {
            body.lists = ViewportLists{};
          }
        }
      },
      state.body);
  // Null for bodies without constant-buffer tables, so this step concerns D3D10 and D3D11 only.
  if (StageConstantBuffers* buffers = ConstantBuffersOf(state)) {
    *buffers = StageConstantBuffers{};
  }
}

}  // namespace luxara::utils::state
