// Blocks of 32-bit floats that one thread writes while others read them without a lock, as the
// settings write the constant block that the render threads push. Every access to such a block
// goes through these: each field is one relaxed atomic 32-bit load or store, so a reader sees the
// old or the new value of every field and never a torn one. A reader copies the block with
// LoadSharedFloats, never with memcpy.
#pragma once

#include <atomic>
#include <cstddef>

namespace luxara::utils {

inline void StoreSharedFloat(float& field, float value) {
  std::atomic_ref<float>(field).store(value, std::memory_order_relaxed);
}

inline float LoadSharedFloat(const float& field) {
  // atomic_ref needs a non-const referent; a load does not write through it.
  return std::atomic_ref<float>(const_cast<float&>(field)).load(std::memory_order_relaxed);
}

// Copies `count` floats from a shared block into `destination`, one atomic load per field.
inline void LoadSharedFloats(const float* block, size_t count, float* destination) {
  for (size_t i = 0; i < count; ++i) {
    destination[i] = LoadSharedFloat(block[i]);
  }
}

}  // namespace luxara::utils
