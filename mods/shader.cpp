#include "mods/shader.h"

#include <algorithm>
#include <string>

#include "host/binding.h"
#include "host/events.h"
#include "host/guard.h"
#include "mods/clone_mirrors.h"
#include "mods/command_injection.h"
#include "mods/command_list_tables.h"
#include "mods/device_events.h"
#include "mods/layout_planning.h"
#include "mods/layout_records.h"
#include "mods/present_handler.h"
#include "mods/shader_log.h"
#include "mods/shader_state.h"
#include "utils/command_action.h"
#include "utils/descriptor_table.h"
#include "utils/pipeline_layout.h"
#include "utils/shader.h"
#include "utils/state.h"
#include "utils/swapchain.h"
#include "utils/use_reason.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::addon_event;

constexpr char kOrigin[] = "mods::shader(";

// What the attach registered, so that the detach unregisters exactly that.
struct Registered {
  bool attached = false;
  bool present = false;
  bool layout_events = false;
  bool clone_layouts = false;
  bool command_list_events = false;
  // The swap-chain utility (and with it the resource utility) for the peak of draws.
  bool peak_tracking = false;
};
Registered registered;

// Registers (or unregisters) the guarded form of `Handler` for event E.
template <addon_event E, reshade::api::addon_event_callback<E> Handler>
void Want(bool wanted) {
  if (wanted) {
    host::RegisterEvent<E>(host::Guarded<E, Handler>);
  } else {
    host::UnregisterEvent<E>(host::Guarded<E, Handler>);
  }
}

// The hooks that decide per command whether a replacement applies: while any entry has one, the
// shader module is not asked to build runtime replacement pipelines ahead.
void NoteHooks(std::span<const CustomShader> list) {
  ModuleState& state = State();
  state.has_on_replace = std::any_of(list.begin(), list.end(),
                                     [](const CustomShader& entry) { return !!entry.on_replace; });
  state.has_on_inject = std::any_of(list.begin(), list.end(),
                                    [](const CustomShader& entry) { return !!entry.on_inject; });
}

// One record per hash; a later entry of a hash the list already named is dropped.
void CopyCustomShaders(std::span<const CustomShader> list) {
  std::vector<CustomShader>& kept = State().custom_shaders;
  kept.clear();
  kept.reserve(list.size());
  for (const CustomShader& entry : list) {
    bool known = false;
    for (const CustomShader& present : kept) {
      known = known || present.hash == entry.hash;
    }
    if (!known) {
      kept.push_back(entry);
    }
  }
}

utils::shader::CodeSpan Span(ShaderCode code) {
  return {code.data(), code.size()};
}

void FillSourceTables() {
  const Options& options = ModuleOptions();
  const bool runtime_only = options.runtime_source_tables_only || options.clone_layouts;
  for (const CustomShader& entry : State().custom_shaders) {
    const bool compile_time = !runtime_only && !entry.on_replace && entry.index == -1;
    for (const auto& [api, code] : entry.code_by_api) {
      utils::shader::AddApiRuntimeShader(api, entry.hash, Span(code));
      if (compile_time) {
        utils::shader::AddApiCompileTimeShader(api, entry.hash, Span(code));
      }
    }
    if (!entry.code.empty()) {
      utils::shader::AddRuntimeShader(entry.hash, Span(entry.code));
      if (compile_time) {
        utils::shader::AddCompileTimeShader(entry.hash, Span(entry.code));
      }
    }
  }
}

uint64_t OwnerKey() {
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&State()));
}

// Whether every command of a custom shader needs the full handler, whatever the shader steers:
// when device initialisation will declare the block as a constant buffer of every custom shader
// (D3D12 taking it that way), which gives the shaders a resource to push, and when the game's
// constant buffers are saved and put back around the push. The handler for shaders that steer
// nothing does neither, and it is chosen here, before any device exists. The same holds when
// draws carry the peak brightness of their render target.
bool EveryCommandNeedsFullHandler(std::span<const float> block) {
  const Options& options = ModuleOptions();
  return (options.d3d12_use_constant_buffer && !block.empty()) ||
         options.save_d3d11_constant_buffers || State().peak_nits_index >= 0;
}

void RegisterCommandHandlers(bool full_handler_only) {
  for (const CustomShader& entry : State().custom_shaders) {
    if (entry.hash != 0) {
      const bool unsteered = SteersNothing(entry) && !full_handler_only;
      utils::command_action::RegisterShaderHandler(
          entry.hash, utils::command_action::kAllKinds,
          unsteered ? &OnUnsteeredShaderCommand : &OnCustomShaderCommand, OwnerKey(),
          static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&entry)));
    }
  }
}

// Declared resources are what the module pushes descriptors for; on Vulkan into tables it keeps
// per command list, which need the lists' resets and destruction.
bool DeclaresResources(std::span<const CustomShader> list) {
  return std::any_of(list.begin(), list.end(),
                     [](const CustomShader& entry) { return !entry.resources.empty(); });
}

bool WantsPresent() {
  const Options& options = ModuleOptions();
  return options.push_on_present || options.d3d12_use_constant_buffer;
}

void SetLayoutEvents(bool clone) {
  if (!clone) {
    Want<addon_event::create_pipeline_layout, &OnCreatePipelineLayout>(true);
  }
  Want<addon_event::init_pipeline_layout, &OnInitPipelineLayout>(true);
  Want<addon_event::destroy_pipeline_layout, &OnDestroyPipelineLayout>(true);
  if (clone) {
    Want<addon_event::push_constants, &OnPushConstantsMirror>(true);
    Want<addon_event::push_descriptors, &OnPushDescriptorsMirror>(true);
    Want<addon_event::bind_descriptor_tables, &OnBindDescriptorTablesMirror>(true);
  }
}

void UnsetLayoutEvents(bool clone) {
  if (!clone) {
    Want<addon_event::create_pipeline_layout, &OnCreatePipelineLayout>(false);
  }
  Want<addon_event::init_pipeline_layout, &OnInitPipelineLayout>(false);
  Want<addon_event::destroy_pipeline_layout, &OnDestroyPipelineLayout>(false);
  if (clone) {
    Want<addon_event::push_constants, &OnPushConstantsMirror>(false);
    Want<addon_event::push_descriptors, &OnPushDescriptorsMirror>(false);
    Want<addon_event::bind_descriptor_tables, &OnBindDescriptorTablesMirror>(false);
  }
}

void PassOn(uint32_t reason) {
  utils::shader::Use(reason);
  if (registered.peak_tracking) {
    utils::swapchain::Use(reason);
  }
  utils::pipeline_layout::Use(reason);
  utils::descriptor_table::Use(reason);
}

void Attach(std::span<const CustomShader> list, std::span<const float> block) {
  NoteHooks(list);
  utils::shader::Options replacement;
  replacement.runtime = !State().has_on_replace && !State().has_on_inject;
  // The programs read the block from the layout's root constants: all of it, unless the mod
  // allows partial injection and so takes whatever part fits. Delivered through a constant
  // buffer, the block needs nothing of the layout.
  const Options& options = ModuleOptions();
  replacement.injected_slots = options.d3d12_use_constant_buffer ? 0
                               : options.allow_partial_injection
                                   ? 1
                                   : static_cast<uint32_t>(block.size());
  utils::shader::SetOptions(replacement);
  utils::state::SetOption(utils::state::Option::kTrackPipelines);
  if (ModuleOptions().save_d3d11_constant_buffers) {
    // The game's constant-buffer bindings reach the record through its descriptor pushes.
    utils::state::SetOption(utils::state::Option::kTrackPushDescriptors);
  }
  utils::state::Use(utils::kAttach);
  State().peak_nits_index = PeakIndexIn(ModuleOptions().peak_nits_target, block);
  registered.peak_tracking = State().peak_nits_index >= 0;
  PassOn(1);
  registered.attached = true;
  host::LogMessage(host::kLogInfo, "mods::shader attached.");
  Want<addon_event::init_device, &OnInitDevice>(true);
  Want<addon_event::destroy_device, &OnDestroyDevice>(true);
  CopyCustomShaders(list);
  registered.command_list_events = DeclaresResources(list);
  if (registered.command_list_events) {
    Want<addon_event::reset_command_list, &OnResetCommandList>(true);
    Want<addon_event::destroy_command_list, &OnDestroyCommandList>(true);
  }
  registered.present = WantsPresent();
  if (registered.present) {
    Want<addon_event::present, &OnPresent>(true);
  }
  if (!ModuleOptions().skip_source_tables) {
    FillSourceTables();
  }
  RegisterCommandHandlers(EveryCommandNeedsFullHandler(block));
  utils::command_action::Use(utils::kAttach);
  Log(host::kLogInfo, kOrigin,
      "Attached Custom Shaders: " + std::to_string(State().custom_shaders.size()) + " from " +
          AddressDecimal(list.data()) + " to " + AddressDecimal(State().custom_shaders.data()) +
          ")");
  if (!block.empty()) {
    State().injection_data = block.data();
    State().options.injection_slot_count = static_cast<uint32_t>(block.size());
  } else if (!ModuleOptions().clone_layouts) {
    return;
  }
  registered.layout_events = true;
  registered.clone_layouts = ModuleOptions().clone_layouts;
  SetLayoutEvents(registered.clone_layouts);
  Log(host::kLogInfo, kOrigin,
      "Attached Injections: " + std::to_string(ModuleOptions().injection_slot_count) + " at " +
          AddressDecimal(block.data()) + ")");
}

void Detach() {
  Want<addon_event::init_device, &OnInitDevice>(false);
  Want<addon_event::destroy_device, &OnDestroyDevice>(false);
  if (registered.present) {
    Want<addon_event::present, &OnPresent>(false);
  }
  if (registered.command_list_events) {
    Want<addon_event::reset_command_list, &OnResetCommandList>(false);
    Want<addon_event::destroy_command_list, &OnDestroyCommandList>(false);
    ForgetCommandListTables();
  }
  // Takes this module's handlers out of the command-action tables.
  utils::command_action::Use(utils::kDetach);
  utils::state::Use(utils::kDetach);
  if (registered.layout_events) {
    // Unregisters the handlers the attach registered, and only those.
    UnsetLayoutEvents(registered.clone_layouts);
  }
  // The devices outlive the add-on: what this copy attached to them goes with it.
  ReleaseDeviceRecords();
  if (registered.peak_tracking) {
    ForgetPeakLogs();
  }
  State().peak_nits_index = -1;
  registered = {};
}

}  // namespace

void Use(uint32_t reason, std::span<const CustomShader> custom_shaders,
         std::span<const float> block, const Options& options) {
  if (reason == utils::kAttach && !registered.attached) {
    State().options = options;
    Attach(custom_shaders, block);
  } else if (reason == utils::kDetach) {
    PassOn(0);
    if (registered.attached) {
      Detach();
    }
  } else if (reason != utils::kAttach) {
    PassOn(reason);
  }
}

}  // namespace luxara::mods::shader
