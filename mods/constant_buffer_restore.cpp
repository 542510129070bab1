/*
 * Keeps the game's constant-buffer bindings across a command whose block push takes over their
 * slot on D3D10 or D3D11. For each entry StartCommand runs first, then SavesConstantBuffers
 * decides whether a save applies, and SaveConstantBuffers has to copy the bindings before the push
 * goes out. The copies wait in a list owned by the thread, so the after-command hook must run on
 * the thread that handled the command. They are bound again by that hook, or by
 * RestoreEveryConstantBuffer when the command is skipped.
 */
#include "mods/constant_buffer_restore.h"

#include <vector>

#include "mods/device_data.h"
#include "mods/shader_state.h"
#include "utils/state.h"
#include "utils/thread_objects.h"

namespace luxara::mods::shader {

namespace {

using reshade::api::device_api;
using reshade::api::shader_stage;
using utils::command_action::CommandAction;
using utils::command_action::CommandResult;
using utils::state::RecordOf;

struct Saved {
  // Compared by address after the command, so that each entry's hook binds only its own saves.
  const CustomShader* entry;
  shader_stage stage;
  uint32_t slot;
  utils::state::ConstantBufferBinding binding;
};

// The saves of the command this thread handles now.
struct Saves {
  uint64_t serial = 0;
  std::vector<Saved> saved;
};
utils::ThreadObjects<Saves> saves;
thread_local Saves* this_thread_saves = nullptr;

Saves& ThreadSaves() {
  return saves.For(this_thread_saves);
}

// The stages whose constant buffers the API binds per slot: D3D11 all six of vertex to compute,
// D3D10 vertex, geometry and pixel.
uint32_t StagesWithSlots(device_api api) {
  // One bit per stage: 0x3F is bits 0 to 5, and the D3D10 mask is 0x19, bits 0, 3 and 4.
  return api == device_api::d3d11 ? 0x3F : 0x1 | 0x8 | 0x10;
}

// Binds the saved binding again the way the game bound it; a slot the game left empty is
// emptied again.
void Rebind(reshade::api::command_list* cmd_list, const Saved& saved) {
  const utils::state::ConstantBufferBinding& binding = saved.binding;
  const reshade::api::buffer_range buffer = binding.bound ? binding.buffer : kNoBufferRange;
  const reshade::api::pipeline_layout layout =
      binding.bound ? binding.layout : reshade::api::pipeline_layout{0};
  const uint32_t param = binding.bound ? binding.layout_param : 0;
  cmd_list->push_descriptors(
      saved.stage, layout, param,
      {{0}, saved.slot, 0, 1, reshade::api::descriptor_type::constant_buffer, &buffer});
}

// After the command: the entry's own hook, then its saves bound again, newest first.
void RestoreAfterCommand(CommandAction& action, void* context) {
  const auto* entry = static_cast<const CustomShader*>(context);
  // SaveConstantBuffers puts this function in the place of RunOnDrawn, so the entry's hook would
  // be lost if it were not called here.
  if (entry->on_drawn) {
    entry->on_drawn(action.cmd_list);
  }
  std::vector<Saved>& saved = ThreadSaves().saved;
  // Walking down keeps the index valid: an erase shifts only elements already visited.
  for (size_t i = saved.size(); i-- > 0;) {
    if (saved[i].entry == entry) {
      Rebind(action.cmd_list, saved[i]);
      saved.erase(saved.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

}  // namespace

void StartCommand(const CommandAction& action) {
  Saves& thread = ThreadSaves();
  // Several entries can handle one command: an equal serial keeps the earlier entries' saves, a
  // new one drops leftovers.
  if (thread.serial != action.serial) {
    thread.saved.clear();
    thread.serial = action.serial;
  }
}

bool SavesConstantBuffers(const CommandAction& action, uint32_t dx_register) {
  const Options& options = ModuleOptions();
  if (!options.save_d3d11_constant_buffers || options.injection_space != 0 ||
      dx_register == kNoRegister) {
    return false;
  }
  const utils::state::CommandListState* record = RecordOf(action);
  return record != nullptr &&
         (record->api == device_api::d3d10 || record->api == device_api::d3d11);
}

void SaveConstantBuffers(const CommandAction& action, const CustomShader& entry,
                         uint32_t dx_register, shader_stage stages, CommandResult& result) {
  const utils::state::CommandListState* record = RecordOf(action);
  if (record == nullptr) {
    return;
  }
  Saves& thread = ThreadSaves();
  const size_t before = thread.saved.size();
  // A compute push on D3D10 gives 0x20 & 0x19 = 0 and saves nothing.
  const uint32_t saved_stages = static_cast<uint32_t>(stages) & StagesWithSlots(record->api);
  for (uint32_t row = 0; row < utils::state::kConstantBufferStages; ++row) {
    const auto stage = static_cast<shader_stage>(1u << row);
    if ((saved_stages & (1u << row)) == 0) {
      continue;
    }
    if (const auto* binding = utils::state::ConstantBufferAt(*record, stage, dx_register)) {
      thread.saved.push_back({&entry, stage, dx_register, *binding});
    }
  }
  // With nothing added, `result` keeps the after-command hook OnCommandAction may have set.
  if (thread.saved.size() == before) {
    return;
  }
  result.after_command = &RestoreAfterCommand;
  result.after_context = const_cast<CustomShader*>(&entry);
  result.restore_list = &thread.saved;
}

void RestoreEveryConstantBuffer(reshade::api::command_list* cmd_list) {
  std::vector<Saved>& saved = ThreadSaves().saved;
  // Where two saves cover one slot, the older is bound last and stands.
  for (size_t i = saved.size(); i-- > 0;) {
    Rebind(cmd_list, saved[i]);
  }
  saved.clear();
}

}  // namespace luxara::mods::shader
