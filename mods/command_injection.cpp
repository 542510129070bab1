#include "mods/command_injection.h"

#include <algorithm>
#include <unordered_set>

#include "host/binding.h"
#include "mods/constant_buffer_restore.h"
#include "mods/descriptor_push.h"
#include "mods/device_data.h"
#include "mods/shader_log.h"
#include "mods/shader_state.h"
#include "platform/platform.h"
#include "utils/log_text.h"
#include "utils/pipeline.h"
#include "utils/resource.h"
#include "utils/shader.h"
#include "utils/shared_floats.h"
#include "utils/state.h"
#include "utils/swapchain.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::device_api;
using reshade::api::pipeline;
using reshade::api::pipeline_stage;
using reshade::api::shader_stage;
using utils::command_action::CommandAction;
using utils::command_action::CommandResult;
using utils::shader::PipelineShaderDetails;
using utils::state::RecordOf;

constexpr char kOrigin[] = "mods::shader::OnCommandAction(";
// The root budget bounds every block: 64 dwords.
constexpr uint32_t kMaxInjectedValues = 64;
constexpr uint32_t kComputeStage = static_cast<uint32_t>(pipeline_stage::compute_shader);

// Where in the block a draw's push carries the peak brightness: nowhere for dispatches, which
// write no render target, and nowhere unless the mod asked for it (or the block is too short).
int32_t PeakIndexFor(const CommandAction& action) {
  const int32_t index = State().peak_nits_index;
  const uint32_t slots = ModuleOptions().injection_slot_count;
  const bool fits =
      index >= 0 && static_cast<uint32_t>(index) < slots && slots <= kMaxInjectedValues;
  return action.shader.stage == kComputeStage || !fits ? -1 : index;
}

void RunOnDrawn(CommandAction& action, void* context) {
  static_cast<const CustomShader*>(context)->on_drawn(action.cmd_list);
}

// The API of the command's device: the command list's record carries it, which spares a call
// into the host on every command.
device_api ApiOf(const CommandAction& action, const PipelineShaderDetails& details) {
  const utils::state::CommandListState* record = RecordOf(action);
  return record != nullptr ? record->api : details.device->get_api();
}

// The stages the game bound the pipeline of `stage` with; `stage` itself without a record of
// the command list.
pipeline_stage BindStages(const CommandAction& action, uint32_t stage) {
  utils::state::CommandListState* record = RecordOf(action);
  if (record == nullptr) {
    return static_cast<pipeline_stage>(stage);
  }
  utils::state::PipelineSlot slot;
  utils::state::GetPipeline(*record, static_cast<pipeline_stage>(stage), &slot);
  return static_cast<pipeline_stage>(slot.stages);
}

// The bind point's cache of the command list's record when it names `game_pipeline`, or null.
utils::state::CachedLookup* CacheOf(const CommandAction& action, uint32_t stage,
                                    pipeline game_pipeline) {
  utils::state::CommandListState* record = RecordOf(action);
  utils::state::CachedLookup* cache =
      record != nullptr ? utils::state::CachedLookupFor(*record, static_cast<pipeline_stage>(stage))
                        : nullptr;
  return cache != nullptr && cache->valid && cache->pipeline == game_pipeline ? cache : nullptr;
}

// The shader stages the bind asks for that the pipeline has: what a replacement must cover.
// From what the bind noted while it holds, otherwise from the pipeline's record.
uint32_t RequiredStages(const CommandAction& action, pipeline game_pipeline,
                        pipeline_stage bind_stages) {
  const utils::state::CachedLookup* cache = CacheOf(action, action.shader.stage, game_pipeline);
  if (cache != nullptr && cache->noted_at_bind && utils::state::BindNoteStands(*cache)) {
    return cache->shader_stages & static_cast<uint32_t>(bind_stages);
  }
  uint32_t own = 0;
  utils::pipeline::FindPipeline(game_pipeline, [&](const utils::pipeline::PipelineDetails& record) {
    for (const utils::pipeline::ShaderHashEntry& shader : record.shader_hashes) {
      own |= shader.stage;
    }
  });
  return own & static_cast<uint32_t>(bind_stages);
}

// The replacement of the pipeline bound for `stage`: from the command list's cache of the bind
// point once it is settled there, else from the shader module, whose answer is kept when it
// says the pipeline was found (from then on it changes only when the pipeline is destroyed).
utils::shader::ReplacementPipeline ReplacementOf(const CommandAction& action, uint32_t stage,
                                                 pipeline game_pipeline) {
  utils::state::CachedLookup* cache = CacheOf(action, stage, game_pipeline);
  const bool cached = cache != nullptr && utils::state::BindNoteStands(*cache);
  if (cached && cache->replacement_settled) {
    return {true, cache->replacement, cache->replaced_stages};
  }
  const utils::shader::ReplacementPipeline replacement =
      utils::shader::GetReplacementPipeline(game_pipeline);
  if (cached && replacement.found) {
    cache->replacement_settled = true;
    cache->replacement = replacement.pipeline;
    cache->replaced_stages = replacement.stages;
  }
  return replacement;
}

bool InjectsConstants(const Options& options, bool inject, const PipelineShaderDetails& details) {
  if (options.injection_slot_count == 0 || !inject) {
    return false;
  }
  return !(options.d3d12_use_constant_buffer && details.device != nullptr &&
           details.device->get_api() == device_api::d3d12);
}

// Binds what replaces the game's pipeline; whether a replacement is in effect.
bool ApplyReplacement(CommandAction& action, pipeline override_pipeline,
                      const utils::shader::ReplacementPipeline& replacement) {
  if (override_pipeline.handle != 0) {
    action.cmd_list->bind_pipeline(BindStages(action, action.shader.stage), override_pipeline);
    return true;
  }
  if (!replacement.found) {
    return false;
  }
  if (replacement.pipeline.handle == 0) {
    return true;
  }
  const pipeline_stage bind_stages = BindStages(action, action.shader.stage);
  const uint32_t required = RequiredStages(action, action.shader.pipeline, bind_stages);
  if ((replacement.stages & required) != required) {
    return false;
  }
  action.cmd_list->bind_pipeline(bind_stages, replacement.pipeline);
  return true;
}

// The checks before a descriptor push; false (logged) when it cannot happen.
bool CanPushDescriptors(const CustomShader& entry, const PipelineShaderDetails& details,
                        pipeline game_pipeline, bool applied) {
  const Options& options = ModuleOptions();
  reshade::api::pipeline_layout named = details.injection_layout;
  if (options.clone_layouts && !applied) {
    Log(host::kLogWarning, kOrigin,
        "descriptor injection unavailable for shader " + utils::log_text::Hash(entry.hash) +
            ": replacement pipeline was not applied, pipeline: " +
            HandleText(game_pipeline.handle) + ", injection layout: " + HandleText(named.handle) +
            ")");
    return false;
  }
  if (details.injection_layout.handle == 0) {
    Log(host::kLogWarning, kOrigin,
        "descriptor push unavailable for shader " + utils::log_text::Hash(entry.hash) +
            ": injection layout missing, pipeline: " + HandleText(game_pipeline.handle) +
            ", original layout: " + HandleText(details.layout.handle) + ")");
    return false;
  }
  if (details.descriptor_push_locations.empty()) {
    Log(host::kLogWarning, kOrigin,
        "descriptor push unavailable for shader " + utils::log_text::Hash(entry.hash) +
            ": descriptor push locations missing, pipeline: " + HandleText(game_pipeline.handle) +
            ", injection layout: " + HandleText(named.handle) + ")");
    return false;
  }
  return true;
}

shader_stage PushStages(device_api api, bool is_compute, shader_stage vulkan_stages) {
  if (api == device_api::d3d9) {
    return shader_stage::pixel;
  }
  if (api == device_api::vulkan) {
    return vulkan_stages;
  }
  return is_compute ? shader_stage::compute : shader_stage::all_graphics;
}

// The push itself, in line in the per-command path: what reaches the host is a copy of the
// block's fields as they stand now, the first `pushed` of them. The whole block is copied even
// when fewer are pushed: the copy then does not wait for the count from the pipeline's record.
// Always in line: it is the per-command push, which should not turn into a call when the file
// gains another caller of it.
[[gnu::always_inline]] inline void PushBlock(reshade::api::command_list* cmd_list,
                                             shader_stage stages,
                                             reshade::api::pipeline_layout layout,
                                             uint32_t param_index, uint32_t first,
                                             std::span<const float> values, uint32_t pushed) {
  const uint32_t count = values.size() < kMaxInjectedValues ? static_cast<uint32_t>(values.size())
                                                            : kMaxInjectedValues;
  float snapshot[kMaxInjectedValues];
  utils::LoadSharedFloats(values.data(), count, snapshot);
  cmd_list->push_constants(stages, layout, param_index, first, pushed < count ? pushed : count,
                           snapshot);
}

bool HasInjection(const PipelineShaderDetails& details) {
  return details.injection_layout.handle != 0 && details.injection_index != 0xFFFFFFFF;
}

// The first constant of the block's parameter that the push writes: the mod's choice, else
// where the layout records put the block.
uint32_t FirstConstant(const Options& options, const PipelineShaderDetails& details) {
  return options.injection_first_constant != 0 ? options.injection_first_constant
                                               : details.injection_offset;
}

// The stages a Vulkan push names: every stage on cloned layouts, else the block's visibility.
shader_stage VulkanStagesOf(const Options& options, const PipelineShaderDetails& details) {
  return options.clone_layouts ? shader_stage::all
                               : static_cast<shader_stage>(details.injection_visibility);
}

// Pushes the block through the parameter the layout records name; false when the layout has
// none, which leaves the command as the game issued it.
bool PushForCommand(const CommandAction& action, const PipelineShaderDetails& details,
                    const Options& options) {
  if (!HasInjection(details)) {
    return false;
  }
  const shader_stage stages =
      PushStages(ApiOf(action, details), action.shader.stage == kComputeStage,
                 VulkanStagesOf(options, details));
  // A block only partly injected is pushed as far as its parameter holds it.
  PushBlock(action.cmd_list, stages, details.injection_layout, details.injection_index,
            FirstConstant(options, details), {State().injection_data, options.injection_slot_count},
            details.injection_count);
  return true;
}

// Before the push of `entry`'s command: the game's constant buffers it takes the place of are
// saved, when the option asks for it (only D3D10 and D3D11 bind them per slot, and their pushes
// go to the compute stage or to every graphics stage).
void SaveBeforePush(const CommandAction& action, const CustomShader& entry, bool inject,
                    const PipelineShaderDetails& details, CommandResult& result) {
  if (InjectsConstants(ModuleOptions(), inject, details) && HasInjection(details) &&
      SavesConstantBuffers(action, details.cbv_index)) {
    const bool is_compute = action.shader.stage == kComputeStage;
    SaveConstantBuffers(action, entry, details.cbv_index,
                        is_compute ? shader_stage::compute : shader_stage::all_graphics, result);
  }
}

// The checks and the push of the descriptors the entry declares on the command list's device.
void PushDescriptorsFor(const CommandAction& action, const CustomShader& entry,
                        const PipelineShaderDetails& details, bool applied) {
  // Only the block's delivery as a constant buffer adds declarations on a device: without it
  // a shader that declares nothing spares the device lookup.
  if (entry.resources.empty() && !ModuleOptions().d3d12_use_constant_buffer) {
    return;
  }
  const std::span<const ShaderResourceBinding> declared =
      DeclaredResources(GetShaderDeviceData(action.cmd_list->get_device()), entry);
  const pipeline game_pipeline = action.shader.pipeline;
  if (!declared.empty() && CanPushDescriptors(entry, details, game_pipeline, applied)) {
    PushDeclaredDescriptors({action.cmd_list, ApiOf(action, details), details, game_pipeline,
                             action.shader.stage == kComputeStage, declared},
                            entry);
  }
}

// Pushes the block and binds the replacement: what every command of a custom shader comes to
// once its hooks let it. False when the layout leaves the command as the game issued it;
// otherwise `applied` tells whether a replacement is in effect.
bool InjectAndReplace(CommandAction& action, const PipelineShaderDetails& details, bool inject,
                      pipeline override_pipeline, bool& applied) {
  utils::shader::ReplacementPipeline replacement;
  if (override_pipeline.handle == 0) {
    replacement = ReplacementOf(action, action.shader.stage, action.shader.pipeline);
  }
  const Options& options = ModuleOptions();
  if (InjectsConstants(options, inject, details) && !PushForCommand(action, details, options)) {
    return false;
  }
  applied = ApplyReplacement(action, override_pipeline, replacement);
  return true;
}

// InjectAndReplace for a draw whose push carries the peak brightness: the push goes out (through
// PushInjection) from a copy of the block with the peak at `peak_index`, then InjectAndReplace
// binds the replacement without pushing. A road of its own, out of line, so that the commands
// that carry no peak (every command of this add-on) run InjectAndReplace as compiled without
// the option.
[[gnu::noinline]] bool InjectCarryingPeak(CommandAction& action,
                                          const PipelineShaderDetails& details, bool inject,
                                          pipeline override_pipeline, int32_t peak_index,
                                          bool& applied) {
  const Options& options = ModuleOptions();
  if (InjectsConstants(options, inject, details)) {
    if (!HasInjection(details)) {
      return false;
    }
    float with_peak[kMaxInjectedValues];
    const uint32_t slots = options.injection_slot_count;
    utils::LoadSharedFloats(State().injection_data, slots, with_peak);
    with_peak[peak_index] = PeakNitsOf(action);
    PushInjection(action.cmd_list, ApiOf(action, details), details.injection_layout,
                  details.injection_index, false,
                  {with_peak, std::min(slots, details.injection_count)},
                  FirstConstant(options, details), VulkanStagesOf(options, details));
  }
  return InjectAndReplace(action, details, false, override_pipeline, applied);
}

}  // namespace

void PushInjection(reshade::api::command_list* cmd_list, device_api api,
                   reshade::api::pipeline_layout layout, uint32_t param_index, bool is_compute,
                   std::span<const float> values, uint32_t first, shader_stage vulkan_stages) {
  PushBlock(cmd_list, PushStages(api, is_compute, vulkan_stages), layout, param_index, first,
            values, static_cast<uint32_t>(values.size()));
}

void OnCommandAction(CommandAction& action, const CustomShader& entry, CommandResult& result) {
  const PipelineShaderDetails* details = action.shader.details;
  if (action.shader.pipeline.handle == 0 || details == nullptr) {
    return;
  }
  reshade::api::command_list* cmd_list = action.cmd_list;
  const bool saves = ModuleOptions().save_d3d11_constant_buffers;
  if (saves) {
    StartCommand(action);
  }
  if (entry.on_draw && !entry.on_draw(cmd_list)) {
    // The command will not run: what earlier entries pushed in the game's place goes now.
    if (saves) {
      RestoreEveryConstantBuffer(cmd_list);
    }
    result.skip = true;
    return;
  }
  if (entry.on_drawn) {
    result.after_command = &RunOnDrawn;
    result.after_context = const_cast<CustomShader*>(&entry);
  }
  if (entry.on_replace && !entry.on_replace(cmd_list)) {
    return;
  }
  const bool inject = !entry.on_inject || entry.on_inject(cmd_list);
  const pipeline override_pipeline =
      entry.pipeline_override ? entry.pipeline_override(cmd_list) : pipeline{0};
  if (saves) {
    SaveBeforePush(action, entry, inject, *details, result);
  }
  bool applied = false;
  const int32_t peak_index = PeakIndexFor(action);
  const bool go_on =
      peak_index >= 0
          ? InjectCarryingPeak(action, *details, inject, override_pipeline, peak_index, applied)
          : InjectAndReplace(action, *details, inject, override_pipeline, applied);
  if (go_on) {
    PushDescriptorsFor(action, entry, *details, applied);
  }
}

bool SteersNothing(const CustomShader& entry) {
  return !entry.on_draw && !entry.on_drawn && !entry.on_replace && !entry.on_inject &&
         !entry.pipeline_override && entry.resources.empty();
}

void OnCustomShaderCommand(CommandAction& action, uint64_t user_data, CommandResult& result) {
  if (action.cmd_list != nullptr && user_data != 0) {
    OnCommandAction(action, *reinterpret_cast<const CustomShader*>(user_data), result);
  }
}

void OnUnsteeredShaderCommand(CommandAction& action, uint64_t user_data, CommandResult&) {
  const PipelineShaderDetails* details = action.shader.details;
  if (action.cmd_list == nullptr || user_data == 0 || action.shader.pipeline.handle == 0 ||
      details == nullptr) {
    return;
  }
  bool applied = false;
  InjectAndReplace(action, *details, true, pipeline{0}, applied);
}

namespace {

// The command lists already logged for a missing record. Touched only on that failure, which
// only command lists made before the swap-chain utility attached can meet.
struct MissingRecords {
  platform::RwLock lock;
  std::unordered_set<const void*> logged;
};

MissingRecords& Missing() {
  static MissingRecords missing;
  return missing;
}

// True the first time `cmd_list` is seen here.
bool FirstMiss(const void* cmd_list) {
  MissingRecords& missing = Missing();
  platform::ExclusiveLock hold(missing.lock);
  return missing.logged.insert(cmd_list).second;
}

}  // namespace

int32_t PeakIndexIn(const float* target, std::span<const float> block) {
  if (target == nullptr) {
    return -1;
  }
  for (size_t i = 0; i < block.size(); ++i) {
    if (&block[i] == target) {
      return static_cast<int32_t>(i);
    }
  }
  Log(host::kLogWarning, "mods::shader(",
      "peak_nits_target is not a value of the block: " + AddressDecimal(target) + ")");
  return -1;
}

float PeakNitsOf(utils::command_action::CommandAction& action) {
  if (action.swapchain_state == nullptr) {
    action.swapchain_state = utils::swapchain::GetSwapchainState(action.cmd_list);
  }
  const utils::swapchain::SwapchainState* state = action.swapchain_state;
  if (state == nullptr) {
    if (FirstMiss(action.cmd_list)) {
      Log(host::kLogError, "mods::shader::OnCommandAction(", "swapchain state is null)");
    }
    return kUnknownPeak;
  }
  if (state->render_targets.empty()) {
    return kUnknownPeak;
  }
  return utils::resource::GetResourceTag(state->render_targets[0]);
}

void ForgetPeakLogs() {
  MissingRecords& missing = Missing();
  platform::ExclusiveLock hold(missing.lock);
  missing.logged.clear();
}

}  // namespace luxara::mods::shader
