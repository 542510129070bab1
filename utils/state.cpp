/*
 * Keeps one state record per command list, its pointer held in the list's private data, and
 * updates it from host events. The first attach through Use takes the pipeline and layout
 * utilities, merges this module's options into the shared block, asks for the events those options
 * need and subscribes to binds; the last detach undoes the subscriptions. From then on the init
 * handler makes a record, the bind and reset handlers change it, and the destroy handler frees it.
 * Options must be set before that first attach, which is when they are read.
 */
#include "utils/state.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>

#include "host/binding.h"
#include "host/guard.h"
#include "platform/platform.h"
#include "utils/cross_addon.h"
#include "utils/pipeline.h"
#include "utils/pipeline_layout.h"
#include "utils/thread_objects.h"
#include "utils/use_reason.h"

namespace luxara::utils::state {
namespace {

using pipeline::PipelineKind;
using reshade::api::addon_event;
using reshade::api::device_api;

constexpr reshade::api::guid kGuid{
    0xA23EF49C, 0x44E1, 0x4581, {0xBF, 0x5B, 0xBE, 0xC9, 0x64, 0x23, 0x7B, 0x80}};
// Names the private-data slot holding the record pointer. Copies that share records must agree on
// it, or one would not find what another stored.
constexpr reshade::api::guid kRecordGuid{
    0x69CC992C, 0x1DE8, 0x424C, {0x82, 0xA6, 0x72, 0x3F, 0x25, 0x16, 0x5A, 0x7B}};

// Built on the first call, so no order of static initialisation matters.
cross_addon::Utility<Options>& Registry() {
  static cross_addon::Utility<Options> registry(kGuid);
  return registry;
}

// This module's own wishes, apart from the merged flags in the shared block. `attached_layouts`
// keeps what Attach decided, since an option set later could change what WantsLayouts answers.
struct Local {
  uint32_t use_count = 0;
  bool flags[kOptionCount] = {};
  bool attached_layouts = false;
};

Local& local() {
  static Local state;
  return state;
}

bool Own(Option option) {
  return local().flags[static_cast<size_t>(option)];
}
bool OwnAllOr(Option option) {
  return Own(Option::kTrackAll) || Own(option);
}

// Goes by the file name alone: a D3D9 host loaded under another name counts as not D3D9.
bool HostIsD3D9() {
  const std::string path = platform::ModuleFileName(host::FindHostModule());
  return IsD3D9HostPath(path.c_str());
}

// Decides both the use of pipeline_layout and the bind_descriptor_tables event, so any one of the
// three options turns on both.
bool WantsLayouts() {
  return OwnAllOr(Option::kTrackPushConstants) || OwnAllOr(Option::kTrackPushDescriptors) ||
         OwnAllOr(Option::kTrackDescriptorTables);
}

// Reads this module's own flags, not the merged ones. The first three events are wanted whatever
// the options, because records must be made, reset and freed in any case.
void SetEvents() {
  Registry().WantEvent<addon_event::init_command_list, &OnInitCommandList>(true);
  Registry().WantEvent<addon_event::destroy_command_list, &OnDestroyCommandList>(true);
  Registry().WantEvent<addon_event::reset_command_list, &OnResetCommandList>(true);
  const bool render_targets = OwnAllOr(Option::kTrackRenderTargets);
  Registry().WantEvent<addon_event::begin_render_pass, &OnBeginRenderPass>(render_targets);
  Registry().WantEvent<addon_event::end_render_pass, &OnEndRenderPass>(render_targets);
  Registry()
      .WantEvent<addon_event::bind_render_targets_and_depth_stencil,
                 &OnBindRenderTargetsAndDepthStencil>(render_targets);
  Registry().WantEvent<addon_event::bind_pipeline_states, &OnBindPipelineStates>(
      OwnAllOr(Option::kTrackPipelineStates));
  const bool viewports = OwnAllOr(Option::kTrackViewports);
  Registry().WantEvent<addon_event::bind_viewports, &OnBindViewports>(viewports);
  Registry().WantEvent<addon_event::bind_scissor_rects, &OnBindScissorRects>(viewports);
  // The D3D9 host hands buffers over in a form these handlers do not read.
  if (!HostIsD3D9()) {
    const bool buffers = OwnAllOr(Option::kTrackBuffers);
    Registry().WantEvent<addon_event::bind_vertex_buffers, &OnBindVertexBuffers>(buffers);
    Registry().WantEvent<addon_event::bind_index_buffer, &OnBindIndexBuffer>(buffers);
  }
  Registry().WantEvent<addon_event::push_constants, &OnPushConstants>(
      OwnAllOr(Option::kTrackPushConstants));
  Registry().WantEvent<addon_event::push_descriptors, &OnPushDescriptors>(
      OwnAllOr(Option::kTrackPushDescriptors));
  Registry().WantEvent<addon_event::bind_descriptor_tables, &OnBindDescriptorTables>(
      WantsLayouts());
}

// Tells every thread that a record was made or freed. Relaxed is enough: a thread that goes on
// to record a command list made or reused after this learnt of it through the host, which
// orders this count before its next look.
void CountRecordChange() {
  record_detail::record_changes.fetch_add(1, std::memory_order_relaxed);
}

void Attach() {
  CountRecordChange();
  const bool pipelines = OwnAllOr(Option::kTrackPipelines);
  if (pipelines) {
    pipeline::RequestHashShaders();
  }
  // Taken before the shared block is known to exist, so even an Attach that returns early leaves a
  // use for Detach to give back.
  pipeline::Use(utils::kAttach);
  local().attached_layouts = WantsLayouts();
  if (local().attached_layouts) {
    pipeline_layout::Use(utils::kAttach);
  }
  const bool first = Registry().Enrol();
  Options* shared = Registry().Data();
  if (shared == nullptr) {
    return;
  }
  for (size_t i = 0; i < kOptionCount; ++i) {
    // Merged by OR, so a flag another copy has set survives: shared 1 with own 0 stays 1.
    shared->flags[i] = shared->flags[i] | static_cast<uint8_t>(local().flags[i]);
  }
  Registry().Reconcile();
  if (first) {
    host::LogMessage(host::kLogInfo, "State attached.");
  }
  SetEvents();
  pipeline::SubscribeBind(&OnBindPipeline, pipelines);
  if (const cross_addon::Participant* participant = Registry().OwnParticipant()) {
    // The participant goes first and the owner field follows with release, so a thread that
    // acquires a non-null owner also sees its participant.
    record_detail::attached_participant.store(participant, std::memory_order_relaxed);
    record_detail::attached_owner.store(Registry().OwnerField(), std::memory_order_release);
  }
}

void Detach() {
  record_detail::attached_owner.store(nullptr, std::memory_order_release);
  pipeline::SubscribeBind(&OnBindPipeline, false);
  Registry().Withdraw();
  if (local().attached_layouts) {
    pipeline_layout::Use(utils::kDetach);
    local().attached_layouts = false;
  }
  pipeline::Use(utils::kDetach);
}

// Throws when memory runs out and so never returns null. The process heap lets another copy of the
// add-on free the record.
CommandListState* NewRecord(device_api api) {
  void* memory = platform::HeapAllocZeroed(sizeof(CommandListState));
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return new (memory) CommandListState{api, BodyFor(api)};
}

// Undoes the placement new of NewRecord: the destructor is called by hand, then the raw block is
// freed.
void FreeRecord(CommandListState* record) {
  record->~CommandListState();
  platform::HeapFree(record);
}

// A stored zero comes back as a null pointer, which callers take as no record.
CommandListState* PrivateRecord(reshade::api::command_list* cmd_list) {
  return reinterpret_cast<CommandListState*>(
      static_cast<uintptr_t>(cmd_list->private_data(kRecordGuid)));
}

}  // namespace

void SetOption(Option option) {
  local().flags[static_cast<size_t>(option)] = true;
}

// Only the steps 0 to 1 and 1 to 0 do work: after two attaches, one detach takes the count from 2
// to 1 and nothing is taken down. A detach at zero is ignored, so the count cannot wrap.
void Use(uint32_t reason) {
  if (reason == utils::kAttach) {
    if (local().use_count++ == 0) {
      Attach();
    }
  } else if (reason == utils::kDetach && local().use_count != 0) {
    if (--local().use_count == 0) {
      Detach();
    }
  }
}

// May be true for an option this module never set, since the flags are merged. False while there
// is no shared block.
bool SharedOption(Option option) {
  const Options* shared = Registry().Data();
  return shared != nullptr && shared->flags[static_cast<size_t>(option)] != 0;
}

// Compares what follows the last slash or backslash, ignoring case: "C:\Game\D3D9.DLL" matches,
// "d3d9.dll.bak" fails on length.
bool IsD3D9HostPath(const char* path) {
  if (path == nullptr) {
    return false;
  }
  const char* name = path;
  for (const char* c = path; *c != '\0'; ++c) {
    if (*c == '/' || *c == '\\') {
      name = c + 1;
    }
  }
  constexpr char kD3D9[] = "d3d9.dll";
  if (std::strlen(name) != sizeof(kD3D9) - 1) {
    return false;
  }
  for (size_t i = 0; kD3D9[i] != '\0'; ++i) {
    // The cast matters because tolower is undefined for negative char values other than EOF.
    if (std::tolower(static_cast<unsigned char>(name[i])) != kD3D9[i]) {
      return false;
    }
  }
  return true;
}

CommandListState* record_detail::LookUpRecord(reshade::api::command_list* cmd_list) {
  if (!Registry().IsOwner()) {
    return PrivateRecord(cmd_list);
  }
  // Read before the host is asked: a record made or freed meanwhile makes the next call ask again.
  const uint64_t changes = record_changes.load(std::memory_order_relaxed);
  RememberedRecord& remembered = remembered_records.Get();
  // A null result is remembered too, until the next counted change.
  remembered = {cmd_list, PrivateRecord(cmd_list), changes};
  return remembered.record;
}

std::optional<CommandListState> CaptureState(reshade::api::command_list* cmd_list) {
  const CommandListState* record = GetState(cmd_list);
  // SharedOption is also false without a shared block, so Data() is tested first: in that case the
  // record is captured whatever the options.
  if (record == nullptr || (Registry().Data() != nullptr && !SharedOption(Option::kTrackAll))) {
    return std::nullopt;
  }
  return *record;
}

void OnInitCommandList(reshade::api::command_list* cmd_list) {
  reshade::api::device* device = cmd_list->get_device();
  // A second init for the same list keeps its record; storing a new one would leak the old.
  if (device == nullptr || GetState(cmd_list) != nullptr) {
    return;
  }
  CommandListState* record = NewRecord(device->get_api());
  cmd_list->store_private_data(kRecordGuid, reinterpret_cast<uintptr_t>(record));
  // Counted after the store. Counted earlier, another thread could look up in between and remember
  // null under the new count.
  CountRecordChange();
}

void OnDestroyCommandList(reshade::api::command_list* cmd_list) {
  // Counted even without a record: the host may hand this address to a new command list.
  CountRecordChange();
  if (CommandListState* record = PrivateRecord(cmd_list)) {
    // Cleared before the record is freed, so a later lookup gets null rather than a dangling
    // pointer.
    cmd_list->store_private_data(kRecordGuid, 0);
    FreeRecord(record);
  }
}

namespace {

// A bind that the call-free road of OnBindPipeline could not take: the record looked up.
[[gnu::noinline]] void BindLookingUp(reshade::api::command_list* cmd_list,
                                     reshade::api::pipeline_stage stages,
                                     reshade::api::pipeline pipeline, PipelineKind kind,
                                     const pipeline::BoundRecord* bound) {
  CommandListState* record = GetState(cmd_list);
  if (record == nullptr) {
    return;
  }
  if (KindSlotState* body = KindSlotBody(*record); body != nullptr && bound != nullptr) {
    BindNoting(*body, static_cast<uint32_t>(stages), pipeline, kind, *bound);
    return;
  }
  // Reached when the record has no kind-slot body or the pipeline has no record of its own;
  // BindNoting needs both.
  BindPipeline(*record, stages, pipeline, kind);
}

}  // namespace

// The bind subscriber runs on every bind, and looks the command list's record up once for it: what
// the pipeline's record says is noted there too, for the commands after the bind. The common bind
// (a remembered record that binds whole pipelines, a pipeline with a record) makes no call.
void OnBindPipeline(reshade::api::command_list* cmd_list, reshade::api::pipeline_stage stages,
                    reshade::api::pipeline pipeline, PipelineKind kind,
                    const pipeline::BoundRecord* bound) {
  // Null here means only that no record is remembered, not that none exists, so the slower road
  // looks again.
  CommandListState* record = RememberedState(cmd_list);
  KindSlotState* body = record != nullptr ? KindSlotBody(*record) : nullptr;
  if (body != nullptr && bound != nullptr) [[likely]] {
    BindNoting(*body, static_cast<uint32_t>(stages), pipeline, kind, *bound);
    return;
  }
  BindLookingUp(cmd_list, stages, pipeline, kind, bound);
}

// The record keeps its address and only its contents are reset, so no record change is counted.
void OnResetCommandList(reshade::api::command_list* cmd_list) {
  if (CommandListState* record = GetState(cmd_list)) {
    Reset(*record);
  }
}

}  // namespace luxara::utils::state
