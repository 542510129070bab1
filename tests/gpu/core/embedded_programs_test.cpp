// The embedded programs as the build produced them: all seven in both builds, valid SPIR-V whose
// bindings are the registers the game binds, and pipelines the device accepts.
#include <algorithm>
#include <string>
#include <vector>

#include "shaders/embedded.h"
#include "tests/gpu/core/gpu_core_fixture.h"

namespace luxara::sim::gpu {
namespace {

using shaders::BytecodeFormat;
using shaders::EmbeddedProgram;
using shaders::ProgramBuild;

struct Register {
  RegisterClass register_class;
  uint32_t index;
  DescriptorKind kind;
};

// These four helpers tie a register class to the descriptor kind it normally becomes, which keeps
// the inventory below readable as a list of registers.
constexpr Register B(uint32_t i) {
  return {RegisterClass::kConstantBuffer, i, DescriptorKind::kUniformBuffer};
}
constexpr Register S(uint32_t i) {
  return {RegisterClass::kSampler, i, DescriptorKind::kSampler};
}
constexpr Register T(uint32_t i) {
  return {RegisterClass::kTexture, i, DescriptorKind::kSampledImage};
}
constexpr Register U(uint32_t i) {
  return {RegisterClass::kUnorderedAccess, i, DescriptorKind::kStorageImage};
}
// T(14) would give the same binding, 78, but expect a sampled image. This register holds a
// structured buffer, which SPIR-V exposes as a storage buffer.
constexpr Register kStructuredT14 = {RegisterClass::kTexture, 14, DescriptorKind::kStorageBuffer};

struct ProgramCase {
  const char* name;
  // True for the two effect programs; it changes the expectation only for our build, as the game's
  // own programs have no push constants.
  bool reads_injected_block;
  std::vector<Register> registers;
};

// The game's bindings of the programs each one replaces.
const std::vector<ProgramCase>& Inventory() {
  // Built on the first call and kept until the process ends, so callers may hold references into
  // it. Registers can be listed in any order because ExpectedBindings sorts them.
  static const std::vector<ProgramCase> inventory = {
      {"LutBlend2Program", false, {B(2), S(2), T(5), T(6), U(0)}},
      {"LutBaseProgram", false, {B(2), U(0)}},
      {"LutBlend1Program", false, {B(2), S(2), T(5), U(0)}},
      {"LutBlend4Program", false, {B(2), S(2), T(5), T(6), T(7), T(8), U(0)}},
      {"LutBlend3Program", false, {B(2), S(2), T(5), T(6), T(7), U(0)}},
      {"LensEffectsProgram",
       true,
       {B(2), S(0), S(2), S(3), T(6), T(7), T(8), T(9), T(10), T(11), U(0)}},
      {"ToneMapProgram",
       true,
       {B(2), S(0), S(2), S(3), T(5), T(6), T(7), T(8), T(9), T(10), T(11), T(12), T(13),
        kStructuredT14, T(15), U(0), U(1)}},
  };
  return inventory;
}

// Translates registers to binding numbers and sorts them, because the comparison with the
// reflected layout depends on order. For B(2), S(2), T(5), U(0) the numbers are 2, 18, 69, 32,
// which become 2, 18, 32, 69.
std::vector<ProgramBinding> ExpectedBindings(const ProgramCase& program) {
  std::vector<ProgramBinding> bindings;
  for (const Register& r : program.registers) {
    bindings.push_back({kDescriptorSet, BindingOf(r.register_class, r.index), r.kind});
  }
  std::sort(bindings.begin(), bindings.end(),
            [](const ProgramBinding& a, const ProgramBinding& b) { return a.binding < b.binding; });
  return bindings;
}

// Flattens a list to "binding:kind" pairs, so that a failed comparison prints both lists in full
// and a missing or extra register is easy to spot.
std::string Describe(const std::vector<ProgramBinding>& bindings) {
  std::string text;
  for (const ProgramBinding& b : bindings) {
    text += std::to_string(b.binding) + ":" + std::to_string(static_cast<int>(b.kind)) + " ";
  }
  return text;
}

struct Build {
  const char* what;
  // A function, not a stored span: the table is fetched when a test runs, not while this array is
  // being initialised.
  std::span<const EmbeddedProgram> (*table)();
  ProgramBuild build;
};
const Build kBuilds[] = {
    {"ours", shaders::EmbeddedPrograms, ProgramBuild::kLuxara},
    {"the game's own", shaders::VanillaPrograms, ProgramBuild::kVanilla},
};

TEST(EmbeddedProgramsTest, EveryProgramIsEmbeddedWithTheGamesBindings) {
  for (const Build& build : kBuilds) {
    for (const ProgramCase& expected : Inventory()) {
      const EmbeddedProgram* program =
          shaders::FindProgram(build.table(), expected.name, BytecodeFormat::kSpirv);
      // Must be an ASSERT, as the pointer is dereferenced right below.
      ASSERT_NE(program, nullptr) << expected.name << " missing from " << build.what;
      EXPECT_EQ(program->build, build.build);
      // SPIR-V is a stream of 32-bit words, so its bytes have to start at a multiple of four to be
      // usable as words in place.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(program->bytes) % 4, 0u) << "bytes not word-aligned";
      const ProgramLayout layout = ReflectProgram(SpirvFromBytes(program->bytes, program->size));
      const std::vector<ProgramBinding> want = ExpectedBindings(expected);
      EXPECT_EQ(Describe(layout.bindings), Describe(want)) << expected.name << ", " << build.what;
      // Only our build of the two effect programs has the injected block.
      const bool has_block = expected.reads_injected_block && build.build == ProgramBuild::kLuxara;
      // 84 bytes are the 21 four-byte floats of the injected block.
      EXPECT_EQ(layout.push_constant_bytes, has_block ? 84u : 0u)
          << expected.name << ", " << build.what;
      EXPECT_EQ(layout.local_size[0], 8u) << expected.name;
      EXPECT_EQ(layout.local_size[1], 8u) << expected.name;
      EXPECT_EQ(layout.local_size[2], 1u) << expected.name;
    }
    // Our build also carries the two analysis programs, which replace nothing of the game's.
    const size_t analysis_programs = build.build == ProgramBuild::kLuxara ? 2 : 0;
    // The lookups above cannot notice extra entries, so the total is checked too. Tone mapping
    // serves as the probe for DXIL: if it is there, every program must be present in both formats.
    // Our table then holds (7 + 2) * 2 = 18 entries, otherwise 9; the game's own holds 14 or 7.
    EXPECT_EQ(build.table().size(), (Inventory().size() + analysis_programs) *
                                        (shaders::FindProgram(build.table(), "ToneMapProgram",
                                                              BytecodeFormat::kDxil) != nullptr
                                             ? 2
                                             : 1))
        << build.what << ": programs nobody asked for";
  }
}

TEST(EmbeddedProgramsTest, TheAddOnGetsDxilWhenBuiltAndSpirvOtherwise) {
  for (const ProgramCase& expected : Inventory()) {
    const EmbeddedProgram* dxil =
        shaders::FindProgram(shaders::EmbeddedPrograms(), expected.name, BytecodeFormat::kDxil);
    const EmbeddedProgram* spirv =
        shaders::FindProgram(shaders::EmbeddedPrograms(), expected.name, BytecodeFormat::kSpirv);
    // Compares addresses: the result must be the very entry in the table, with SPIR-V used only
    // when no DXIL was embedded.
    EXPECT_EQ(shaders::FindAddonProgram(expected.name), dxil != nullptr ? dxil : spirv);
    if (dxil != nullptr) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(dxil->bytes), 4), "DXBC");
    }
  }
  EXPECT_EQ(shaders::FindAddonProgram("NoSuchProgram"), nullptr);
}

using EmbeddedPipelinesTest = GpuCoreTest;

TEST_F(EmbeddedPipelinesTest, TheDeviceBuildsAPipelineFromEveryProgram) {
  for (const Build& build : kBuilds) {
    // Walks the whole table rather than the inventory, so the two analysis programs are built as
    // well.
    for (const EmbeddedProgram& program : build.table()) {
      // Vulkan takes SPIR-V only, so DXIL entries cannot be tried on this device.
      if (program.format != BytecodeFormat::kSpirv) {
        continue;
      }
      SCOPED_TRACE(std::string(program.name) + ", " + build.what);
      const Program pipeline = context().CreateProgram(SpirvFromBytes(program.bytes, program.size));
      context().Destroy(pipeline);
    }
  }
}

}  // namespace
}  // namespace luxara::sim::gpu
