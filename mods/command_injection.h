// What the constant-injection module does for every draw or dispatch of a pipeline that holds a
// custom shader (the command-action module finds them): run the shader's hooks, push the block
// through the parameter the layout records name, with the peak of the draw's target where the
// mod asks for it, bind the runtime replacement pipeline, push the descriptors the shader
// declares, and leave the shader's after-command hook to run afterwards.
#pragma once

#include <cstdint>
#include <span>

#include "host/api.h"
#include "mods/custom_shader.h"
#include "utils/command_action.h"

namespace luxara::mods::shader {

// The handler of every command kind, registered with the command-action module with the
// shader's record as its user data.
void OnCustomShaderCommand(utils::command_action::CommandAction& action, uint64_t user_data,
                           utils::command_action::CommandResult& result);

// The handler registered instead for a shader without hooks, override or declared resources:
// the same work, without asking what the shader would steer.
void OnUnsteeredShaderCommand(utils::command_action::CommandAction& action, uint64_t user_data,
                              utils::command_action::CommandResult& result);

// Whether `entry` has nothing that steers its commands, so that OnUnsteeredShaderCommand
// does for it what OnCustomShaderCommand would.
bool SteersNothing(const CustomShader& entry);

// The work for one command; fills `result` (skip, after-command).
void OnCommandAction(utils::command_action::CommandAction& action, const CustomShader& entry,
                     utils::command_action::CommandResult& result);

// Pushes all `values.size()` floats of the live block, read field by field as they stand now.
void PushInjection(reshade::api::command_list* cmd_list, reshade::api::device_api api,
                   reshade::api::pipeline_layout layout, uint32_t param_index, bool is_compute,
                   std::span<const float> values, uint32_t first,
                   reshade::api::shader_stage vulkan_stages);

// The peak brightness a draw's push carries: the display peak the swap-chain utility tagged the
// back buffers with, read through the command list's first render target. Only the copy of the
// block that goes out with the draw gets it; the live block stays the mod's.

// The value a push carries where no peak is known.
inline constexpr float kUnknownPeak = -1.0f;

// Where in `block` the option's target lies, or -1 (logged) for a target outside the block.
int32_t PeakIndexIn(const float* target, std::span<const float> block);

// The peak behind the first render target of the command list: the tag of the live resource
// behind it, or -1 when there is none. The command list's swap-chain record is looked up once
// per command and kept in `action`; a command list without one is logged once.
float PeakNitsOf(utils::command_action::CommandAction& action);

// Forgets which command lists were logged (at detach).
void ForgetPeakLogs();

}  // namespace luxara::mods::shader
