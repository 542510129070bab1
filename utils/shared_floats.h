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

// The first `count` (below eight) fields, each load written out from the last one down.
inline void LoadFewSharedFloats(const float* block, size_t count, float* destination) {
  switch (count) {
    case 7:
      destination[6] = LoadSharedFloat(block[6]);
      [[fallthrough]];
    case 6:
      destination[5] = LoadSharedFloat(block[5]);
      [[fallthrough]];
    case 5:
      destination[4] = LoadSharedFloat(block[4]);
      [[fallthrough]];
    case 4:
      destination[3] = LoadSharedFloat(block[3]);
      [[fallthrough]];
    case 3:
      destination[2] = LoadSharedFloat(block[2]);
      [[fallthrough]];
    case 2:
      destination[1] = LoadSharedFloat(block[1]);
      [[fallthrough]];
    case 1:
      destination[0] = LoadSharedFloat(block[0]);
      break;
    default:
      break;
  }
}

inline void LoadEightSharedFloats(const float* block, float* destination) {
  destination[0] = LoadSharedFloat(block[0]);
  destination[1] = LoadSharedFloat(block[1]);
  destination[2] = LoadSharedFloat(block[2]);
  destination[3] = LoadSharedFloat(block[3]);
  destination[4] = LoadSharedFloat(block[4]);
  destination[5] = LoadSharedFloat(block[5]);
  destination[6] = LoadSharedFloat(block[6]);
  destination[7] = LoadSharedFloat(block[7]);
}

// Copies `count` floats from a shared block into `destination`, one atomic load per field. The
// constant block is copied on every push: the compiler neither merges nor unrolls atomic loads,
// and a loop step per field costs more than the loads, so the odd fields go first by a jump into
// a written-out run and the rest eight at a time.
inline void LoadSharedFloats(const float* block, size_t count, float* destination) {
  const size_t few = count % 8;
  LoadFewSharedFloats(block, few, destination);
  for (size_t i = few; i < count; i += 8) {
    LoadEightSharedFloats(block + i, destination + i);
  }
}

}  // namespace luxara::utils
