// The game's programs hash to the real game's hashes, and the device still finds the SPIR-V
// inside them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "shaders/embedded.h"
#include "sim/device/bytecode.h"
#include "sim/game/forged_bytecode.h"

namespace luxara::tests {
namespace {

// Hashes forged programs with zlib's CRC-32 and unpacks them with SpirvOfCode, so that both
// promises are held at once: the bytes give the wanted hash and still yield the embedded SPIR-V.
// The remaining tests take the two halves apart, forging suffixes for random prefixes and giving
// the unpacker code it must refuse.
uint32_t Crc32(const std::vector<uint8_t>& bytes) {
  return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(ForgedBytecode, EachProgramHashesToItsGameHashAndCarriesTheVanillaSpirv) {
  ASSERT_EQ(sim::game::GamePrograms().size(), 7u);
  for (const sim::game::GameProgram& program : sim::game::GamePrograms()) {
    const std::vector<uint8_t> code = sim::game::ForgedProgram(program.name, program.hash);
    ASSERT_FALSE(code.empty()) << program.name;
    EXPECT_EQ(Crc32(code), program.hash) << program.name;
    const shaders::EmbeddedProgram* vanilla = shaders::FindProgram(
        shaders::VanillaPrograms(), program.name, shaders::BytecodeFormat::kSpirv);
    ASSERT_NE(vanilla, nullptr);
    const auto spirv = sim::SpirvOfCode(code);
    ASSERT_TRUE(spirv.has_value()) << program.name;
    EXPECT_EQ(*spirv, sim::gpu::SpirvFromBytes(vanilla->bytes, vanilla->size)) << program.name;
  }
}

TEST(ForgedBytecode, FourBytesSteerAnyPrefixToAnyHash) {
  // The fixed seed gives the same prefixes in each run, so a failure can be repeated.
  std::mt19937 random(7);
  struct Case {
    size_t prefix_size;
    uint32_t target;
  };
  // The sizes include an empty prefix, where the suffix alone makes the hash, and lengths that are
  // not multiples of four.
  const std::vector<Case> cases = {
      {0, 0x00000000}, {1, 0xFFFFFFFF}, {3, 0x0BAE0186}, {64, 0xCC48C9CA}, {1001, 0x12345678}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes(c.prefix_size);
    for (uint8_t& byte : bytes) {
      byte = static_cast<uint8_t>(random());
    }
    const auto suffix = sim::game::ForgeCrc32Suffix(bytes, c.target);
    // The suffix is computed for the state the CRC has after the prefix, so it must come last.
    bytes.insert(bytes.end(), suffix.begin(), suffix.end());
    EXPECT_EQ(Crc32(bytes), c.target) << "prefix of " << c.prefix_size;
  }
}

TEST(ForgedBytecode, CodeThatIsNeitherSpirvNorAContainerIsRefused) {
  std::vector<uint8_t> container = sim::game::ForgedProgram("LutBaseProgram", 0x2FB33141);
  // No code at all, a container's magic with nothing usable behind it, and a real program cut nine
  // bytes short.
  const std::vector<std::vector<uint8_t>> bad = {
      {},
      {'D', 'X', 'B', 'C', 0, 0, 0, 0},
      std::vector<uint8_t>(container.begin(), container.end() - 9),  // truncated
  };
  for (const auto& code : bad) {
    EXPECT_FALSE(sim::SpirvOfCode(code).has_value()) << code.size() << " bytes";
  }
}

}  // namespace
}  // namespace luxara::tests
