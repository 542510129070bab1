/*
 * Holds one options object, built on the first call.
 */
#include "mods/shader_options.h"

namespace luxara::mods::shader {

Options& ModuleOptions() {
  static Options options;
  return options;
}

}  // namespace luxara::mods::shader
