/*
 * Holds one module state, built on the first call.
 */
#include "mods/shader_state.h"

namespace luxara::mods::shader {

ModuleState& State() {
  static ModuleState state;
  return state;
}

}  // namespace luxara::mods::shader
