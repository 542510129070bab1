// utils::command_action: every draw, indexed draw, dispatch, indirect command and mesh dispatch
// becomes a command action. The module finds the pipelines bound for the command's stages,
// looks up which registered handlers belong to their shaders, calls them in a fixed order
// (stage by stage in stage order, within a stage in registration order), and then lets the host
// execute the command, skips it, or executes it itself so that handlers can run code after it.
#pragma once

#include <atomic>
#include <cstdint>

#include "host/api.h"
#include "utils/pipeline.h"
#include "utils/shader_details.h"
#include "utils/shared_containers.h"

namespace luxara::utils::state {
struct CommandListState;
}  // namespace luxara::utils::state
namespace luxara::utils::swapchain {
struct SwapchainState;
}  // namespace luxara::utils::swapchain

namespace luxara::utils::command_action {

enum CommandKind : uint32_t {
  kDraw = 1,
  kDrawIndexed = 2,
  kDispatch = 4,
  kIndirect = 8,
  kDispatchMesh = 16,
};
inline constexpr uint32_t kAllKinds = 31;
inline constexpr uint32_t kKindCount = 5;

// The shader a handler was matched through; valid only while that handler runs.
struct ShaderContext {
  uint32_t hash = 0;
  uint32_t stage = 0;
  uint32_t stage_position = 0;
  reshade::api::pipeline pipeline{0};
  const shader::PipelineShaderDetails* details = nullptr;
  uint64_t user_data = 0;
  bool valid = false;
};

struct CommandAction {
  reshade::api::command_list* cmd_list = nullptr;
  CommandKind kind = kDispatch;
  union {
    struct {
      uint32_t x, y, z;
    } dispatch;  // dispatch and mesh dispatch
    struct {
      uint32_t vertex_count, instance_count, first_vertex, first_instance;
    } draw;
    struct {
      uint32_t index_count, instance_count, first_index;
      int32_t vertex_offset;
      uint32_t first_instance;
    } draw_indexed;
    struct {
      reshade::api::indirect_command type;
      reshade::api::resource buffer;
      uint64_t offset;
      uint32_t draw_count, stride;
    } indirect;
  };
  // For an indirect command of unknown type: whether a compute pipeline is bound.
  bool compute_bound = false;
  // This thread's count of handled commands.
  uint64_t serial = 0;
  ShaderContext shader;
  // The command list's record in the command-list state module, with the pipeline binding the
  // command runs with; set before the shader handlers run.
  state::CommandListState* state = nullptr;
  // The command list's record in the swap-chain utility (its render targets): looked up by the
  // first handler of the command that needs it, kept here for the others.
  swapchain::SwapchainState* swapchain_state = nullptr;
};

struct CommandResult;
using AfterCommand = void (*)(CommandAction& action, void* context);
struct CommandResult {
  AfterCommand after_command = nullptr;
  void* after_context = nullptr;
  bool skip = false;
  bool execute_here = false;
  // Data the after-command call needs, or null.
  void* restore_list = nullptr;
};

using CommandHandler = void (*)(CommandAction& action, uint64_t user_data, CommandResult& result);

struct CommandActionRegistration {
  uint32_t kind;
  CommandHandler callback;
  uint64_t owner_key;
  uint64_t user_data;
  uint32_t mask;
};
static_assert(sizeof(CommandActionRegistration) == 40);

// One handler of one pipeline: the stages whose shader registered it, and per stage (in
// kShaderStages order) that shader's hash and the registration's position in its list.
struct PipelineHandlerEntry {
  CommandActionRegistration registration;
  const shader::PipelineShaderDetails* details;
  uint32_t stage_mask;
  uint32_t hashes[pipeline::kStageCount];
  uint64_t positions[pipeline::kStageCount];
};
static_assert(sizeof(PipelineHandlerEntry) == 152);

struct PipelineHandlerTable {
  SharedVector<PipelineHandlerEntry> by_kind[kKindCount];
};

using Registrations = SharedVector<CommandActionRegistration>;

inline constexpr uint64_t kCommandActionStoreMark = 0x4c58434100000001ull;  // "LXCA", layout 1

struct CommandActionStore {
  ShardedMap<uint32_t, Registrations> by_shader;
  ShardedMap<uint32_t, Registrations> by_kind;
  ShardedMap<uint64_t, PipelineHandlerTable> by_pipeline;
  struct {
    // The kinds of every per-shader registration, and of every per-kind one.
    std::atomic<uint32_t> shader_kinds{0};
    std::atomic<uint32_t> kind_kinds{0};
    // Counts the changes of the per-pipeline tables: while it stands, a recording thread may
    // keep what it last gathered from them instead of looking it up again.
    std::atomic<uint64_t> table_changes{0};
    // Marks this layout for the other copies of the framework in the process.
    uint64_t layout_mark = kCommandActionStoreMark;
    // Counts the changes of the registrations, any copy's: what a pipeline's record says of its
    // handlers holds while it stands.
    std::atomic<uint64_t> registration_changes{1};
    uint8_t reserved[32] = {};
  } summary;

  static bool HasOurLayout(const void* memory) {
    return static_cast<const CommandActionStore*>(memory)->summary.layout_mark ==
           kCommandActionStoreMark;
  }
};
static_assert(sizeof(CommandActionStore{}.summary) == 64);
#if defined(_WIN32)
static_assert(sizeof(CommandActionStore) == 3136);
#endif

// 1 attaches, 0 detaches. Register handlers first: the attach registers only the host events of
// the kinds some handler cares about.
void Use(uint32_t reason);

// Calls `handler` for every command of the kinds in `mask` that runs a pipeline holding the
// shader `hash`. Replaces earlier registrations of the same owner key, user data and mask.
void RegisterShaderHandler(uint32_t hash, uint32_t mask, CommandHandler handler, uint64_t owner_key,
                           uint64_t user_data);
// Calls `handler` for every command of the kinds in `mask`, whatever it runs.
void RegisterKindHandler(uint32_t mask, CommandHandler handler, uint64_t owner_key,
                         uint64_t user_data);

// PipelineUtil subscribers: build and drop a pipeline's handler table.
void OnInitPipeline(pipeline::PipelineDetails& details, uint32_t subobject_count,
                    const reshade::api::pipeline_subobject* subobjects);
void OnDestroyPipeline(const pipeline::PipelineDetails& details);

// Host event handlers: true when the host must not execute the command.
bool OnDraw(reshade::api::command_list* cmd_list, uint32_t vertex_count, uint32_t instance_count,
            uint32_t first_vertex, uint32_t first_instance);
bool OnDrawIndexed(reshade::api::command_list* cmd_list, uint32_t index_count,
                   uint32_t instance_count, uint32_t first_index, int32_t vertex_offset,
                   uint32_t first_instance);
bool OnDispatch(reshade::api::command_list* cmd_list, uint32_t group_count_x,
                uint32_t group_count_y, uint32_t group_count_z);
bool OnDrawOrDispatchIndirect(reshade::api::command_list* cmd_list,
                              reshade::api::indirect_command type, reshade::api::resource buffer,
                              uint64_t offset, uint32_t draw_count, uint32_t stride);
bool OnDispatchMesh(reshade::api::command_list* cmd_list, uint32_t group_count_x,
                    uint32_t group_count_y, uint32_t group_count_z);

}  // namespace luxara::utils::command_action
