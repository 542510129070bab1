// The peak brightness a draw's push carries: the display peak the swap-chain utility tagged the
// back buffers with, read through the command list's first render target. Only the copy of the
// block that goes out with the draw gets it; the live block stays the mod's.
#pragma once

#include <cstdint>
#include <span>

#include "utils/command_action.h"

namespace luxara::mods::shader {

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
