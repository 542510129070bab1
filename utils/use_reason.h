// The reasons every module's Use takes: attach and detach, the numbers of the system's process
// attach and detach, which the entry point passes through. Any other reason only passes through
// to the modules a module attaches.
#pragma once

#include <cstdint>

namespace luxara::utils {

inline constexpr uint32_t kDetach = 0;
inline constexpr uint32_t kAttach = 1;

}  // namespace luxara::utils
