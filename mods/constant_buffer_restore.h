// On D3D10 and D3D11 the block is pushed as a constant buffer of its own at its register, in
// place of whatever the game bound there for the stages of the command. With the module's
// save_d3d11_constant_buffers option, the game's bindings at that register are saved from the
// command list's record before the push and bound again once the command has run, or at once
// when a hook skips the command. Saves live on the recording thread until then; saves of an
// earlier command whose completion never came are dropped when the next command starts.
#pragma once

#include <cstdint>

#include "host/api.h"
#include "mods/custom_shader.h"
#include "utils/command_action.h"

namespace luxara::mods::shader {

// Drops this thread's saves when `action` is not the command they were made for.
void StartCommand(const utils::command_action::CommandAction& action);

// Whether the option asks for the game's bindings at `dx_register` to be saved for a command
// of `action`'s device.
bool SavesConstantBuffers(const utils::command_action::CommandAction& action, uint32_t dx_register);

// Saves, for `entry`, what the game bound at `dx_register` for every stage in `stages`, and
// asks for the command to be executed here with the restore after it.
void SaveConstantBuffers(const utils::command_action::CommandAction& action,
                         const CustomShader& entry, uint32_t dx_register,
                         reshade::api::shader_stage stages,
                         utils::command_action::CommandResult& result);

// Binds again every binding this thread saved for the command, newest first: for a command a
// hook skipped.
void RestoreEveryConstantBuffer(reshade::api::command_list* cmd_list);

}  // namespace luxara::mods::shader
