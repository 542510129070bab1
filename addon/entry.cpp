#include "addon/entry.h"

#include <vector>

#include "addon/analysis.h"
#include "addon/custom_shaders.h"
#include "addon/game_probes.h"
#include "addon/grading_reset.h"
#include "addon/injection.h"
#include "addon/injection_options.h"
#include "addon/setting_table.h"
#include "host/binding.h"
#include "host/events.h"
#include "host/exports.h"
#include "host/guard.h"
#include "host/imgui.h"
#include "mods/shader.h"
#include "utils/settings.h"

namespace luxara::entry {

namespace {

using reshade::api::addon_event;

// How long the detach waits for callbacks still running on other threads. Long enough for the
// slowest of them (a pipeline the driver compiles inside init_pipeline); bounded because the
// detach runs under the loader lock, which a running callback may itself be waiting for.
constexpr int64_t kCallbackPatienceMs = 10000;

// Registers the add-on with the host and fetches the host's ImGui function table, null when the
// host has none. Each failure stops the attach before anything else has happened, so nothing
// needs undoing.
const imgui::FunctionTable* BindToHost(platform::ModuleHandle instance) {
  const platform::ModuleHandle addon_module = host::AddonModule(instance);
  if (host::FindHostModule() == nullptr) {
    return nullptr;
  }
  static const auto register_addon =
      host::HostFunctionAs<reshade::exports::register_addon>(reshade::exports::kRegisterAddon);
  if (register_addon == nullptr || !register_addon(addon_module, reshade::exports::kApiVersion)) {
    return nullptr;
  }
  static const auto get_imgui_table =
      host::HostFunctionAs<reshade::exports::get_imgui_function_table>(
          reshade::exports::kGetImGuiFunctionTable);
  return get_imgui_table == nullptr ? nullptr
                                    : static_cast<const imgui::FunctionTable*>(
                                          get_imgui_table(reshade::exports::kImGuiVersion));
}

void RegisterModHandlers() {
  host::RegisterEvent<addon_event::reshade_present>(
      host::Guarded<addon_event::reshade_present, starbolt::ProbeGameSettings>);
  host::RegisterEvent<addon_event::present>(
      host::Guarded<addon_event::present, starbolt::OnPresent>);
  host::RegisterEvent<addon_event::init_swapchain>(
      host::Guarded<addon_event::init_swapchain, starbolt::OnInitSwapchain>);
  host::RegisterEvent<addon_event::init_swapchain>(
      host::Guarded<addon_event::init_swapchain, starbolt::analysis::OnInitSwapchain>);
  host::RegisterEvent<addon_event::destroy_swapchain>(
      host::Guarded<addon_event::destroy_swapchain, starbolt::analysis::OnDestroySwapchain>);
  host::RegisterEvent<addon_event::present>(
      host::Guarded<addon_event::present, starbolt::analysis::OnPresent>);
}

void UnregisterModHandlers() {
  host::UnregisterEvent<addon_event::init_swapchain>(
      host::Guarded<addon_event::init_swapchain, starbolt::OnInitSwapchain>);
  host::UnregisterEvent<addon_event::reshade_present>(
      host::Guarded<addon_event::reshade_present, starbolt::ProbeGameSettings>);
  host::UnregisterEvent<addon_event::present>(
      host::Guarded<addon_event::present, starbolt::OnPresent>);
  host::UnregisterEvent<addon_event::present>(
      host::Guarded<addon_event::present, starbolt::analysis::OnPresent>);
  host::UnregisterEvent<addon_event::destroy_swapchain>(
      host::Guarded<addon_event::destroy_swapchain, starbolt::analysis::OnDestroySwapchain>);
  host::UnregisterEvent<addon_event::init_swapchain>(
      host::Guarded<addon_event::init_swapchain, starbolt::analysis::OnInitSwapchain>);
}

// Unregistering an add-on the host never accepted is harmless, so this runs after a failed
// attach too.
void UnbindFromHost() {
  const platform::ModuleHandle addon_module = host::AddonModule();
  if (host::FindHostModule() == nullptr) {
    return;
  }
  static const auto unregister_addon =
      host::HostFunctionAs<reshade::exports::unregister_addon>(reshade::exports::kUnregisterAddon);
  if (unregister_addon != nullptr) {
    unregister_addon(addon_module);
  }
}

// Every notification reaches the modules; they act on attach and detach only. The ImGui table is
// null except at attach.
void UseModules(uint32_t reason, const imgui::FunctionTable* imgui_table) {
  utils::settings::Use(reason, &starbolt::settingTable, imgui_table, &starbolt::ApplyPresetOff,
                       nullptr);
  // The module copies what it keeps: the list lives only for the call.
  const std::vector<mods::shader::CustomShader> custom_shaders = starbolt::CustomShaderList();
  mods::shader::Use(
      reason, custom_shaders,
      {starbolt::InjectionFloats(starbolt::shaderInjection), starbolt::kInjectFieldCount},
      starbolt::InjectionOptions());
}

}  // namespace

bool DllMain(platform::ModuleHandle instance, uint32_t reason, void* /*reserved*/) {
  const imgui::FunctionTable* imgui_table = nullptr;
  if (reason == kProcessAttach) {
    host::OpenCallbacks();
    imgui_table = BindToHost(instance);
    if (imgui_table == nullptr) {
      return false;
    }
    // Before anything reads the table: the settings module loads and draws what is in it now.
    starbolt::AdjustSettingsAtAttach();
    utils::settings::SetSectionsOpenByDefault(
        starbolt::SectionsOpenByDefault(starbolt::settingTable));
    starbolt::analysis::Attach();
    RegisterModHandlers();
  } else if (reason == kProcessDetach) {
    // Before anything is undone: the host may be inside a callback of ours on another thread,
    // and unmaps our code as soon as this returns.
    host::CloseCallbacks(kCallbackPatienceMs);
    UnregisterModHandlers();
    // Nothing of ours may stay on the game's device once the add-on is gone.
    starbolt::analysis::Release();
    UnbindFromHost();
  }
  UseModules(reason, imgui_table);
  if (reason == kProcessDetach) {
    starbolt::analysis::Detach();
  }
  return true;
}

}  // namespace luxara::entry
