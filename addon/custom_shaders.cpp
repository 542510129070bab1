#include "addon/custom_shaders.h"

#include "platform/program_format.h"
#include "shaders/embedded.h"

namespace luxara::starbolt {

namespace {

struct Replacement {
  uint32_t game_hash;
  const char* program;
};

// The game's programs we replace and the embedded program that replaces each. The table is a
// hash map, so this order is only the order of insertion, not of iteration.
constexpr Replacement kReplacements[] = {
    {0x0BAE0186, "LutBlend2Program"},    // grading LUT, blending two grading LUTs
    {0x2FB33141, "LutBaseProgram"},      // grading LUT without a grading LUT
    {0x367404A4, "LutBlend1Program"},    // grading LUT, blending one grading LUT
    {0x83FBD99D, "LutBlend4Program"},    // grading LUT, blending four grading LUTs
    {0x95586763, "LutBlend3Program"},    // grading LUT, blending three grading LUTs
    {0x22C4D091, "LensEffectsProgram"},  // lens effects before tone mapping
    {0xCC48C9CA, "ToneMapProgram"},      // tone map, grading, UI composite, output encoding
};

// The game's device is a Direct3D 12 device, so the programs go to it in the form such a device
// takes here: DXIL on Windows, SPIR-V on the simulation host. A build without that form hands
// over the one it has, which the engine declines with its reason rather than giving it to the
// device.
const shaders::EmbeddedProgram* GameDeviceProgram(const char* program) {
  using shaders::BytecodeFormat;
  const bool dxil = platform::Direct3D12ProgramCode() == platform::Direct3D12Code::kDxil;
  const BytecodeFormat wanted = dxil ? BytecodeFormat::kDxil : BytecodeFormat::kSpirv;
  const BytecodeFormat other = dxil ? BytecodeFormat::kSpirv : BytecodeFormat::kDxil;
  if (const shaders::EmbeddedProgram* found =
          shaders::FindProgram(shaders::EmbeddedPrograms(), program, wanted)) {
    return found;
  }
  return shaders::FindProgram(shaders::EmbeddedPrograms(), program, other);
}

mods::shader::ShaderCode EmbeddedCode(const char* program) {
  const shaders::EmbeddedProgram* embedded = GameDeviceProgram(program);
  return embedded == nullptr ? mods::shader::ShaderCode{}
                             : mods::shader::ShaderCode(embedded->bytes, embedded->size);
}

CustomShaders BuildCustomShaders() {
  CustomShaders table;
  for (const Replacement& replacement : kReplacements) {
    mods::shader::CustomShader entry;
    entry.hash = replacement.game_hash;
    entry.code = EmbeddedCode(replacement.program);
    table.emplace(replacement.game_hash, std::move(entry));
  }
  return table;
}

}  // namespace

const CustomShaders customShaders = BuildCustomShaders();

std::vector<mods::shader::CustomShader> CustomShaderList() {
  std::vector<mods::shader::CustomShader> list;
  list.reserve(customShaders.size());
  for (const auto& [hash, entry] : customShaders) {
    list.push_back(entry);
  }
  return list;
}

}  // namespace luxara::starbolt
