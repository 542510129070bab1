// What the two halves of utils::command_action share: the registry handle and the kind bits.
#pragma once

#include <atomic>
#include <bit>
#include <cstdint>

#include "utils/command_action.h"

namespace luxara::utils::command_action {

// The shared store while this add-on is enrolled, or null. Read in line: every command reads it.
inline std::atomic<CommandActionStore*> enrolled_store{nullptr};

inline CommandActionStore* SharedStore() {
  return enrolled_store.load(std::memory_order_acquire);
}

// Changes with every attach and detach of this add-on: what a thread gathered before stays
// usable only within one attach, whatever store it came from. Read in line: every command that
// finds a kept handler call checks it.
inline std::atomic<uint64_t> attach_epoch_counter{0};

inline uint64_t AttachEpoch() {
  return attach_epoch_counter.load(std::memory_order_acquire);
}

constexpr uint32_t KindIndex(uint32_t kind) {
  return static_cast<uint32_t>(std::countr_zero(kind));
}

}  // namespace luxara::utils::command_action
