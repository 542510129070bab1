// mods::shader, the constant-injection module: a mod hands it its custom shaders and its block of
// constants, and it attaches the whole engine (shader replacement, layout and pipeline tracking,
// command-list state, descriptor tables, command actions), fills the replacement tables, extends
// the game's layouts with the block, and pushes the block before every command that runs one of
// the custom shaders.
#pragma once

#include <cstdint>
#include <span>

#include "mods/custom_shader.h"
#include "mods/shader_options.h"

namespace luxara::mods::shader {

// 1 attaches (once), 0 detaches; other reasons only pass through to the tracking modules. The
// module copies the records and the options (read at attach only); `block` is the mod's
// constant block, read on every push while other threads write it (empty: no constants are
// injected).
void Use(uint32_t reason, std::span<const CustomShader> custom_shaders,
         std::span<const float> block, const Options& options = {});

}  // namespace luxara::mods::shader
