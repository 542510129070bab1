// The mod's table of replacements and the list the entry point hands to the injection module.
#include "addon/custom_shaders.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "shaders/embedded.h"
#include "utils/program_format.h"

namespace luxara::starbolt {
namespace {

const std::map<uint32_t, std::string> kReplacedPrograms = {
    {0x0BAE0186, "LutBlend2Program"}, {0x2FB33141, "LutBaseProgram"},
    {0x367404A4, "LutBlend1Program"}, {0x83FBD99D, "LutBlend4Program"},
    {0x95586763, "LutBlend3Program"}, {0x22C4D091, "LensEffectsProgram"},
    {0xCC48C9CA, "ToneMapProgram"},
};

// The embedded program the entry carries: whole, from the add-on's own table.
const shaders::EmbeddedProgram* EmbeddedProgramAt(mods::shader::ShaderCode code) {
  for (const shaders::EmbeddedProgram& program : shaders::EmbeddedPrograms()) {
    if (program.bytes == code.data() && program.size == code.size()) {
      return &program;
    }
  }
  return nullptr;
}

TEST(CustomShaderList, HoldsTheSevenReplacementsWithTheirWholePrograms) {
  const std::vector<mods::shader::CustomShader> list = CustomShaderList();
  ASSERT_EQ(list.size(), 7u);
  std::set<uint32_t> seen;
  for (const mods::shader::CustomShader& entry : list) {
    SCOPED_TRACE(entry.hash);
    ASSERT_TRUE(kReplacedPrograms.contains(entry.hash));
    seen.insert(entry.hash);
    const shaders::EmbeddedProgram* program = EmbeddedProgramAt(entry.code);
    ASSERT_NE(program, nullptr) << "the code is a whole embedded program";
    EXPECT_EQ(program->name, kReplacedPrograms.at(entry.hash));
    // The game's device is a Direct3D 12 device: the code is in the format such a device takes
    // here (the simulation's, SPIR-V, on Linux), which every build carries.
    const auto wanted = utils::shader::DeviceProgramFormat(reshade::api::device_api::d3d12);
    EXPECT_EQ(utils::shader::CheckProgramFormat(wanted, entry.code),
              utils::shader::ProgramFit::kFits);
    // Only the hash and the code are set: no hooks, no restriction, nothing declared.
    EXPECT_EQ(entry.index, -1);
    EXPECT_FALSE(entry.on_replace || entry.on_inject || entry.on_draw || entry.on_drawn ||
                 entry.pipeline_override);
    EXPECT_TRUE(entry.code_by_api.empty());
    EXPECT_TRUE(entry.resources.empty());
  }
  EXPECT_EQ(seen.size(), 7u);
}

TEST(CustomShaderList, EmbedsSpirvWhereTheBuildHasNoDxil) {
  // This machine builds SPIR-V only; a build with a DXIL compiler embeds DXIL instead.
  const bool built_dxil = shaders::FindProgram(shaders::EmbeddedPrograms(), "ToneMapProgram",
                                               shaders::BytecodeFormat::kDxil) != nullptr;
  const shaders::EmbeddedProgram* tone_map = shaders::FindAddonProgram("ToneMapProgram");
  ASSERT_NE(tone_map, nullptr);
  EXPECT_EQ(tone_map->format,
            built_dxil ? shaders::BytecodeFormat::kDxil : shaders::BytecodeFormat::kSpirv);
}

}  // namespace
}  // namespace luxara::starbolt
