// The command-list state module ("State"): for every host command list, a record of what the
// game has bound on it: the current pipelines always, and on request render targets, viewports
// and scissors, dynamic states, vertex and index buffers and the root bindings of both bind
// points, for every API. The command-action module reads it to learn which pipeline a draw or
// dispatch runs.
//
// A record belongs to one command list, which the host records on one thread at a time, so
// records take no lock. Records live in the process heap and are read by every add-on copy.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>

#include "host/api.h"
#include "utils/command_action.h"
#include "utils/cross_addon.h"
#include "utils/pipeline.h"
#include "utils/pipeline_subobjects.h"
#include "utils/shared_containers.h"
#include "utils/stage_bits.h"
#include "utils/thread_objects.h"

namespace luxara::utils::state {

// This add-on's wishes; the shared block holds the OR of every enrolled add-on's.
enum class Option : uint8_t {
  kTrackAll = 0,
  kTrackPipelines = 1,
  kTrackRenderTargets = 2,
  kTrackPipelineStates = 3,
  kTrackViewports = 4,
  kTrackBuffers = 5,
  kTrackPushConstants = 6,
  kTrackPushDescriptors = 7,
  kTrackDescriptorTables = 8,
};
inline constexpr size_t kOptionCount = 9;

// The shared block: the options, one byte each, and nothing else.
struct Options {
  uint8_t flags[kOptionCount];
};
static_assert(sizeof(Options) == kOptionCount);

struct PipelineSlot {
  uint32_t stages = stage_bits::kAll;
  reshade::api::pipeline pipeline{0};
  pipeline::PipelineKind kind = pipeline::PipelineKind::kUnknown;
  uint64_t serial = 0;
};

// What the command-action module last learnt about the pipeline bound at a bind point: the
// command kinds for which it has handlers (noted as the bind happens, from the pipeline's
// record, or at the first command after it); and, once the bind or the shader module found it
// settled, the pipeline's replacement, which stays as it is until the pipeline is destroyed, and
// the stages of its shaders. Cleared
// or noted anew by every bind at its bind point. What a bind
// noted holds while the count of registrations the record's kinds were found at and the
// pipeline store's count of record changes both stand; what a command noted, while the
// command-action module's count of table changes stands.
struct CachedLookup {
  reshade::api::pipeline pipeline{0};
  uint32_t handled_kinds = 0;
  bool valid = false;
  bool replacement_settled = false;
  uint32_t replaced_stages = 0;
  // Noted by the bind: the pipeline_stage bits of the pipeline's shaders.
  uint32_t shader_stages = 0;
  reshade::api::pipeline replacement{0};
  // The command-action module's count of table changes when it was made: any pipeline made or
  // destroyed, or any handler withdrawn, since makes it unusable.
  uint64_t table_changes = 0;
  // Noted by the bind from the record: the two counts below stamp it instead.
  bool noted_at_bind = false;
  uint64_t registrations = 0;
  uint64_t record_changes = 0;
};

// Whether what a bind noted from the pipeline's record still holds: no record changed since.
// What a command noted keeps it.
inline bool BindNoteStands(const CachedLookup& cache) {
  return !cache.noted_at_bind || cache.record_changes == pipeline::RecordChanges();
}

inline constexpr uint32_t kMaxRenderTargets = 8;
inline constexpr uint32_t kMaxViewports = 16;
inline constexpr uint32_t kMaxVertexBuffers = 32;
inline constexpr uint32_t kMaxRootParameters = 64;
inline constexpr uint32_t kDynamicStateCount = 7;

enum class RootSlotType : uint8_t { kNone, kTable, kConstants, kDescriptor, kTableUpdate };

// What was last bound at one root parameter. Push constants keep their values in the bind
// point's pool of 64 dwords (the whole root budget).
struct RootSlot {
  RootSlotType type = RootSlotType::kNone;
  reshade::api::descriptor_table table{0};
  uint32_t first = 0;
  uint32_t count = 0;
  uint32_t pool_offset = 0;
  reshade::api::descriptor_type descriptor_type{};
  reshade::api::buffer_range buffer{};
  reshade::api::resource_view view{0};
  // A push of several descriptors, kept as the update's header (its descriptors are the game's).
  uint32_t update_binding = 0;
  uint32_t update_array_offset = 0;
};

struct RootBindings {
  reshade::api::pipeline_layout layout{0};
  RootSlot slots[kMaxRootParameters];
  uint64_t valid = 0;
  bool changed = false;
  uint32_t constants[kMaxRootParameters];
  uint32_t constants_used = 0;
};

// What every body records beside its pipelines. D3D10, D3D11 and D3D12 keep their viewports and
// scissors here; D3D9, OpenGL and Vulkan in lists of their own (ViewportLists).
struct BoundState {
  reshade::api::resource_view render_targets[kMaxRenderTargets];
  uint32_t render_target_count = 0;
  reshade::api::resource_view depth_stencil{0};
  uint32_t render_pass_depth = 0;
  bool render_targets_changed = false;

  reshade::api::viewport viewports[kMaxViewports];
  uint32_t valid_viewports = 0;
  bool viewports_changed = false;
  reshade::api::rect scissors[kMaxViewports];
  uint32_t valid_scissors = 0;
  bool scissors_changed = false;

  uint32_t dynamic_states[kDynamicStateCount];
  uint32_t valid_dynamic_states = 0;

  reshade::api::resource index_buffer{0};
  uint64_t index_offset = 0;
  uint32_t index_size = 0;
  bool has_index_buffer = false;
  reshade::api::resource vertex_buffers[kMaxVertexBuffers];
  uint64_t vertex_offsets[kMaxVertexBuffers];
  uint32_t vertex_strides[kMaxVertexBuffers];
  uint32_t valid_vertex_buffers = 0;

  RootBindings roots[2];  // graphics, compute bind point
};

// The body of the APIs that bind whole pipelines per kind (D3D12 and Vulkan): one slot per
// pipeline kind, and the bindings beside them.
struct KindSlotState {
  // Graphics, compute and ray tracing, by pipeline kind.
  PipelineSlot pipelines[3];
  uint64_t valid_pipelines = 0;
  uint64_t pipeline_serial = 0;
  CachedLookup cached[2];  // graphics, compute bind point

  BoundState bound;
};

// Viewports and scissors of the APIs that bind any number of them from any first index (D3D9,
// OpenGL, Vulkan): lists that grow to the highest index bound, up to kMaxListedViewports (more
// than any of them allows, so that only a call no driver takes is refused).
inline constexpr uint32_t kMaxListedViewports = 256;
struct ViewportLists {
  SharedVector<reshade::api::viewport> viewports;
  bool viewports_changed = false;
  SharedVector<reshade::api::rect> scissors;
  bool scissors_changed = false;
};

struct D3D12State : KindSlotState {};
// Vulkan's viewports and scissors are listed (the fixed ones of its BoundState stay unused).
struct VulkanState : KindSlotState {
  ViewportLists lists;
};

// The APIs that bind shaders and fixed-function state one stage at a time: one slot per stage.
template <size_t N>
struct StageSlots {
  PipelineSlot slots[N];
  uint32_t valid = 0;
  uint64_t serial = 0;
};
// D3D10 and D3D11 bind constant buffers per shader stage and slot. The constant-injection module
// binds its block in one of those slots and puts back afterwards what the game had bound there.
inline constexpr uint32_t kConstantBufferSlots = 14;
// Vertex, hull, domain, geometry, pixel and compute: the shader_stage bits 0x1 to 0x20.
inline constexpr uint32_t kConstantBufferStages = 6;

// What the game last bound at one stage and slot, with the push that bound it, so that the same
// push binds it again.
struct ConstantBufferBinding {
  bool bound = false;
  reshade::api::pipeline_layout layout{0};
  uint32_t layout_param = 0;
  reshade::api::buffer_range buffer{};
};

struct StageConstantBuffers {
  ConstantBufferBinding slots[kConstantBufferStages][kConstantBufferSlots];
};

struct D3D9State : StageSlots<3> {
  BoundState bound;
  ViewportLists lists;
};
struct D3D10State : StageSlots<7> {
  StageConstantBuffers constant_buffers;
  BoundState bound;
};
struct D3D11State : StageSlots<10> {
  StageConstantBuffers constant_buffers;
  BoundState bound;
};
struct OpenGLState : StageSlots<10> {
  BoundState bound;
  ViewportLists lists;
};

using StateBody =
    std::variant<D3D9State, D3D10State, D3D11State, D3D12State, OpenGLState, VulkanState>;

struct CommandListState {
  reshade::api::device_api api;
  StateBody body;
};

// The body of a new record for a device of `api` (D3D12's shape for an API the host never
// reports).
StateBody BodyFor(reshade::api::device_api api);

// Sets one of this add-on's options; takes effect at the next attach.
void SetOption(Option option);
// 1 attaches, 0 detaches; the module stays attached while any attach is not yet undone.
void Use(uint32_t reason);

// Whether any enrolled add-on set `option` (false without a shared block).
bool SharedOption(Option option);

namespace record_detail {
// The last command list this thread looked up, with the count of record changes at that moment.
struct RememberedRecord {
  const reshade::api::command_list* cmd_list = nullptr;
  CommandListState* record = nullptr;
  uint64_t changes = 0;
};
inline ThreadObjects<RememberedRecord> remembered_records;

// Counts the records this add-on's handlers made or freed, and its attaches. The shared block
// has no room for such a count, so a thread may keep a remembered record only while this add-on
// owns the handlers that change records: otherwise another copy makes and frees them unseen.
// An attach counts too, because records changed unseen while this add-on did not own them.
inline std::atomic<uint64_t> record_changes{0};

// The owner check of every record lookup, in two loads: the registry record's owner field while
// this module is attached and enrolled (null otherwise), and this module's participant, which
// owns the handlers while that field names it. Published participant first.
inline std::atomic<cross_addon::Participant* const*> attached_owner{nullptr};
inline std::atomic<const cross_addon::Participant*> attached_participant{nullptr};

// The record from the host, remembered when this add-on owns the handlers that change records.
CommandListState* LookUpRecord(reshade::api::command_list* cmd_list);
}  // namespace record_detail

// The record this thread remembers for `cmd_list` while it still holds, or null: no call, so that
// a caller whose common path ends here saves no registers. GetState answers the rest.
[[gnu::always_inline]] inline CommandListState* RememberedState(
    const reshade::api::command_list* cmd_list) {
  cross_addon::Participant* const* owner =
      record_detail::attached_owner.load(std::memory_order_acquire);
  if (owner == nullptr || cmd_list == nullptr ||
      *owner != record_detail::attached_participant.load(std::memory_order_relaxed)) [[unlikely]] {
    return nullptr;
  }
  const record_detail::RememberedRecord* remembered = record_detail::remembered_records.Find();
  if (remembered == nullptr || remembered->cmd_list != cmd_list ||
      remembered->changes != record_detail::record_changes.load(std::memory_order_relaxed))
      [[unlikely]] {
    return nullptr;
  }
  return remembered->record;
}

// The record of `cmd_list`, or null. The host's private-data lookup is a virtual call; while
// this add-on's handlers make and free the records, each thread remembers the last command list
// it asked for and its record until any record is made or freed. In line: every bind and every
// command asks it, and a call would make their common paths save registers.
[[gnu::always_inline]] inline CommandListState* GetState(reshade::api::command_list* cmd_list) {
  if (CommandListState* record = RememberedState(cmd_list)) [[likely]] {
    return record;
  }
  return cmd_list != nullptr ? record_detail::LookUpRecord(cmd_list) : nullptr;
}

// The record of a command's list: the one the command-action module handed over with the
// command, else looked up.
inline CommandListState* RecordOf(const command_action::CommandAction& action) {
  return action.state != nullptr ? action.state : GetState(action.cmd_list);
}

// The D3D12 and Vulkan slot (0 graphics, 1 compute) that a pipeline_stage value reads, or -1.
constexpr int KindSlotForStage(uint32_t stage) {
  constexpr uint32_t kGraphicsShaderStages =
      stage_bits::kVertex | stage_bits::kHull | stage_bits::kDomain | stage_bits::kGeometry |
      stage_bits::kPixel | stage_bits::kAmplification | stage_bits::kMesh;
  if (stage == stage_bits::kCompute) {
    return 1;
  }
  // Exactly one graphics shader stage.
  if ((stage & kGraphicsShaderStages) == stage && stage != 0 && (stage & (stage - 1)) == 0) {
    return 0;
  }
  return -1;
}

// The body that binds whole pipelines per kind (D3D12 or Vulkan), or null.
inline KindSlotState* KindSlotBody(CommandListState& state) {
  if (auto* d3d12 = std::get_if<D3D12State>(&state.body)) {
    return d3d12;
  }
  return std::get_if<VulkanState>(&state.body);
}
inline const KindSlotState* KindSlotBody(const CommandListState& state) {
  return KindSlotBody(const_cast<CommandListState&>(state));
}

// What the record holds beside its pipelines.
inline BoundState& BoundOf(CommandListState& state) {
  return std::visit([](auto& body) -> BoundState& { return body.bound; }, state.body);
}

// The stage-at-a-time APIs' answer of GetPipeline.
reshade::api::pipeline GetStageSlotPipeline(const CommandListState& state, uint32_t stage,
                                            PipelineSlot* slot);

// The pipeline bound for one pipeline_stage value, or 0; the whole slot into `slot` if given.
// Inline: every draw and dispatch asks it.
inline reshade::api::pipeline GetPipeline(const CommandListState& state,
                                          reshade::api::pipeline_stage stage,
                                          PipelineSlot* slot = nullptr) {
  const auto mask = static_cast<uint32_t>(stage);
  const KindSlotState* body = KindSlotBody(state);
  if (body == nullptr) {
    return GetStageSlotPipeline(state, mask, slot);
  }
  const int index = KindSlotForStage(mask);
  if (index < 0 || (body->valid_pipelines & (1ull << index)) == 0) {
    return {0};
  }
  if (slot != nullptr) {
    *slot = body->pipelines[index];
  }
  return body->pipelines[index].pipeline;
}

// The command-action module's cache for the bind point that runs `stage`, or null.
inline CachedLookup* CachedLookupFor(CommandListState& state, reshade::api::pipeline_stage stage) {
  KindSlotState* body = KindSlotBody(state);
  const int index = KindSlotForStage(static_cast<uint32_t>(stage));
  return (body != nullptr && index >= 0) ? &body->cached[index] : nullptr;
}

// A copy of the record, for putting the game's bindings back; empty without a record, or when
// the shared options do not track everything.
std::optional<CommandListState> CaptureState(reshade::api::command_list* cmd_list);

// A bind into a body that binds whole pipelines per kind.
inline void BindKindSlots(KindSlotState& body, uint32_t stages, reshade::api::pipeline pipeline,
                          pipeline::PipelineKind kind) {
  // Every stage with no pipeline: the host unbinds all.
  if (stages == static_cast<uint32_t>(reshade::api::pipeline_stage::all) && pipeline.handle == 0) {
    body.valid_pipelines = 0;
    body.pipeline_serial = 0;
    body.cached[0] = {};
    body.cached[1] = {};
    return;
  }
  ++body.pipeline_serial;
  const auto number = static_cast<uint32_t>(kind);
  // A pipeline of no known kind (mixed stages, or a record never seen) replaced whatever the
  // game had bound, at a bind point this cannot tell: no slot may go on naming an old pipeline.
  if (number < 1 || number > 3) {
    body.valid_pipelines = 0;
    body.cached[0] = {};
    body.cached[1] = {};
    return;
  }
  const uint32_t slot = number - 1;
  body.pipelines[slot] = {stages, pipeline, kind, body.pipeline_serial};
  body.valid_pipelines |= 1ull << slot;
  // Ray tracing binds at the compute bind point.
  body.cached[slot == 0 ? 0 : 1] = {};
}

// A bind into a body that binds whole pipelines per kind of a pipeline whose record the bind
// found: its bind point's cache notes what the record says of the pipeline (the command kinds it
// has handlers for, its replacement, its shaders' stages) for the commands after the bind.
inline void BindNoting(KindSlotState& body, uint32_t stages, reshade::api::pipeline pipeline,
                       pipeline::PipelineKind kind, const pipeline::BoundRecord& record) {
  const auto number = static_cast<uint32_t>(kind);
  if (number < 1 || number > 3 || pipeline.handle == 0) [[unlikely]] {
    BindKindSlots(body, stages, pipeline, kind);
    return;
  }
  const uint32_t slot = number - 1;
  const uint64_t serial = ++body.pipeline_serial;
  body.pipelines[slot] = {stages, pipeline, kind, serial};
  body.valid_pipelines |= 1ull << slot;
  // Written once, field by field: clearing it first would store every field twice. Ray tracing
  // binds at the compute bind point.
  body.cached[slot == 0 ? 0 : 1] = CachedLookup{.pipeline = pipeline,
                                                .handled_kinds = record.command_kinds,
                                                .valid = true,
                                                .replacement_settled = record.resolved,
                                                .replaced_stages = record.replaced_stages,
                                                .shader_stages = record.shader_stages,
                                                .replacement = record.replacement_pipeline,
                                                .noted_at_bind = true,
                                                .registrations = record.command_kinds_stamp,
                                                .record_changes = record.record_changes};
}

// A bind into a stage-at-a-time body.
void BindStageSlotPipeline(CommandListState& state, uint32_t stages,
                           reshade::api::pipeline pipeline, pipeline::PipelineKind kind);

// Operations on a record, as the host events drive them. Inline: every bind of the game runs
// BindPipeline.
inline void BindPipeline(CommandListState& state, reshade::api::pipeline_stage stages,
                         reshade::api::pipeline pipeline, pipeline::PipelineKind kind) {
  const auto mask = static_cast<uint32_t>(stages);
  if (KindSlotState* body = KindSlotBody(state)) {
    BindKindSlots(*body, mask, pipeline, kind);
    return;
  }
  BindStageSlotPipeline(state, mask, pipeline, kind);
}
void Reset(CommandListState& state);

// The constant-buffer bindings of a D3D10 or D3D11 record; null for the other APIs.
StageConstantBuffers* ConstantBuffersOf(CommandListState& state);
// What the game bound at `stage` (one shader_stage bit of vertex to compute) and `slot`; null for
// another stage, a slot past the last, or a record of another API.
const ConstantBufferBinding* ConstantBufferAt(const CommandListState& state,
                                              reshade::api::shader_stage stage, uint32_t slot);
// Records the constant buffers of a push of descriptors (any other type is ignored).
void RecordConstantBuffers(StageConstantBuffers& buffers, reshade::api::shader_stage stages,
                           reshade::api::pipeline_layout layout, uint32_t layout_param,
                           const reshade::api::descriptor_table_update& update);

// Whether the host module's file is "d3d9.dll" (any case), given its full path.
bool IsD3D9HostPath(const char* path);

// Host event handlers.
void OnInitCommandList(reshade::api::command_list* cmd_list);
void OnDestroyCommandList(reshade::api::command_list* cmd_list);
void OnResetCommandList(reshade::api::command_list* cmd_list);
void OnBindPipeline(reshade::api::command_list* cmd_list, reshade::api::pipeline_stage stages,
                    reshade::api::pipeline pipeline, pipeline::PipelineKind kind,
                    const pipeline::BoundRecord* record = nullptr);
void OnBeginRenderPass(reshade::api::command_list* cmd_list, uint32_t count,
                       const reshade::api::render_pass_render_target_desc* rts,
                       const reshade::api::render_pass_depth_stencil_desc* ds);
void OnEndRenderPass(reshade::api::command_list* cmd_list);
void OnBindRenderTargetsAndDepthStencil(reshade::api::command_list* cmd_list, uint32_t count,
                                        const reshade::api::resource_view* rtvs,
                                        reshade::api::resource_view dsv);
void OnBindPipelineStates(reshade::api::command_list* cmd_list, uint32_t count,
                          const reshade::api::dynamic_state* states, const uint32_t* values);
void OnBindViewports(reshade::api::command_list* cmd_list, uint32_t first, uint32_t count,
                     const reshade::api::viewport* viewports);
void OnBindScissorRects(reshade::api::command_list* cmd_list, uint32_t first, uint32_t count,
                        const reshade::api::rect* rects);
void OnBindIndexBuffer(reshade::api::command_list* cmd_list, reshade::api::resource buffer,
                       uint64_t offset, uint32_t index_size);
void OnBindVertexBuffers(reshade::api::command_list* cmd_list, uint32_t first, uint32_t count,
                         const reshade::api::resource* buffers, const uint64_t* offsets,
                         const uint32_t* strides);
void OnPushConstants(reshade::api::command_list* cmd_list, reshade::api::shader_stage stages,
                     reshade::api::pipeline_layout layout, uint32_t layout_param, uint32_t first,
                     uint32_t count, const void* values);
void OnPushDescriptors(reshade::api::command_list* cmd_list, reshade::api::shader_stage stages,
                       reshade::api::pipeline_layout layout, uint32_t layout_param,
                       const reshade::api::descriptor_table_update& update);
void OnBindDescriptorTables(reshade::api::command_list* cmd_list, reshade::api::shader_stage stages,
                            reshade::api::pipeline_layout layout, uint32_t first, uint32_t count,
                            const reshade::api::descriptor_table* tables);

}  // namespace luxara::utils::state
