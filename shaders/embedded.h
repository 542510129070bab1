// The compiled GPU programs, embedded as constant byte arrays by the build
// (shaders/CMakeLists.txt). Our programs are in luxara_shaders: SPIR-V always, and in the Windows
// DLL DXIL as well when the build had a DXIL compiler (DXC or Mesa's). The same DXIL containers
// are in luxara_dxil_shaders in every configuration, for the tests. The game's own programs (the
// same sources built with LUXARA_VANILLA) are SPIR-V only and live in luxara_vanilla_shaders,
// which only the simulation links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace luxara::shaders {

enum class ProgramBuild { kLuxara, kVanilla };
enum class BytecodeFormat { kSpirv, kDxil };

struct EmbeddedProgram {
  const char* name;  // e.g. "ToneMapProgram", "LutBlend2Program"
  ProgramBuild build;
  BytecodeFormat format;
  const uint8_t* bytes;  // 4-byte aligned
  size_t size;
};

// Every program of luxara_shaders.
std::span<const EmbeddedProgram> EmbeddedPrograms();
// Every program of luxara_vanilla_shaders.
std::span<const EmbeddedProgram> VanillaPrograms();
// Every program of luxara_dxil_shaders: our programs as DXIL, empty without a DXIL compiler.
std::span<const EmbeddedProgram> DxilPrograms();

// nullptr when the table has no such program in that format.
inline const EmbeddedProgram* FindProgram(std::span<const EmbeddedProgram> table,
                                          std::string_view name, BytecodeFormat format) {
  for (const EmbeddedProgram& program : table) {
    if (program.format == format && name == program.name) {
      return &program;
    }
  }
  return nullptr;
}

// The form the add-on hands to the host as a replacement program: DXIL when the build made it,
// else SPIR-V.
inline const EmbeddedProgram* FindAddonProgram(std::string_view name) {
  if (const EmbeddedProgram* dxil = FindProgram(EmbeddedPrograms(), name, BytecodeFormat::kDxil)) {
    return dxil;
  }
  return FindProgram(EmbeddedPrograms(), name, BytecodeFormat::kSpirv);
}

}  // namespace luxara::shaders
