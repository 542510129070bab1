// What the constant-injection module holds for the life of the process: the mod's constant
// block and the module's own copies of the mod's custom shaders.
#pragma once

#include <cstdint>
#include <vector>

#include "mods/custom_shader.h"
#include "mods/shader_options.h"

namespace luxara::mods::shader {

struct ModuleState {
  // The options the mod handed to Use, with injection_slot_count set to the block's size.
  Options options;
  // The mod's block of options.injection_slot_count floats, or null. Other threads write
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

// At namespace scope rather than inside a function: every command of a custom shader reads the
// options and the block through it, and a function-local object costs a guard check on every
// read.
inline ModuleState module_state;

inline ModuleState& State() {
  return module_state;
}

// The options the module attached with; the handlers only read them.
inline const Options& ModuleOptions() {
  return module_state.options;
}

}  // namespace luxara::mods::shader
