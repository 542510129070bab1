// What the constant-injection module holds for the life of the process: the mod's constant
// block and the module's own copies of the mod's custom shaders.
#pragma once

#include <cstdint>
#include <vector>

#include "mods/custom_shader.h"

namespace luxara::mods::shader {

struct ModuleState {
  // The mod's block of ModuleOptions().injection_slot_count floats, or null. Other threads write
  // it while the module reads it: every read goes through utils/shared_floats.h.
  const float* injection_data = nullptr;
  // One record per hash, in the order the mod listed them (the first of a hash wins). Device
  // initialisation gives their declared resources their buffers.
  std::vector<CustomShader> custom_shaders;
  // Whether some entry has an on_replace or an on_inject hook; worked out at attach.
  bool has_on_replace = false;
  bool has_on_inject = false;
  // Where the pushes of draws carry the peak brightness in the block, or -1 for nowhere.
  int32_t peak_nits_index = -1;
};

// At namespace scope, like the options: every command of a custom shader reads the block
// through it.
inline ModuleState module_state;

inline ModuleState& State() {
  return module_state;
}

}  // namespace luxara::mods::shader
