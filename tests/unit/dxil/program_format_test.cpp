// The add-on's own look at replacement code before a device gets it: what each kind of device
// takes, how far a "DXBC" container is looked into before it counts as DXIL, and that the
// containers the build embeds pass it.
#include "utils/program_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shaders/embedded.h"
#include "tests/support/program_code.h"
#include "tests/unit/dxil/container_builder.h"

namespace luxara::utils::shader {
namespace {

using reshade::api::device_api;
using testing::ContainerBuilder;
using testing::PutWord;
using testing::SpirvCode;

// The vector comes in by value, so the caller's container stays whole for the next case. `resize`
// cuts from the end, and would pad with zeros if `size` were beyond the code's length.
std::vector<uint8_t> Truncated(std::vector<uint8_t> code, size_t size) {
  code.resize(size);
  return code;
}

// A container whose DXIL part (the last) is changed by `change`, laid out anew.
std::vector<uint8_t> WithDxilData(void (*change)(std::vector<uint8_t>&)) {
  ContainerBuilder builder;
  // `change` gets the part's data without its eight-byte part header, so the offsets in the
  // lambdas below count from there: 8 is the start of the "DXIL" magic, 20 the bitcode size and 24
  // the first bitcode byte. `Bytes` runs afterwards and lays a fitting container around the data,
  // which leaves the DXIL part as the one thing at fault.
  change(builder.parts.back().data);
  return builder.Bytes();
}

// The offset of the container's first part in the part table.
constexpr size_t kFirstPartOffsetAt = 32;

struct FormatCase {
  const char* name;
  ProgramFormat wanted;
  std::vector<uint8_t> code;
  ProgramFit fit;
};

class ProgramFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ProgramFormats, AreJudgedByWhatTheCodeIs) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(CheckProgramFormat(c.wanted, c.code), c.fit);
}

std::vector<FormatCase> Cases() {
  const std::vector<uint8_t> dxil = ContainerBuilder().Bytes();
  const std::vector<uint8_t> spirv = SpirvCode(2);
  // The DXIL part is the builder's fifth and table entries are four bytes wide, so its offset
  // stands at 32 + 4 * 4 = 48. The part it leads to starts with a four-byte name, followed by the
  // data size that the next change overwrites.
  const size_t dxil_part_at = testing::GetWord(dxil, kFirstPartOffsetAt + 4 * 4);
  std::vector<uint8_t> oversized_part = dxil;
  PutWord(oversized_part, dxil_part_at + 4, 0x10000);
  std::vector<uint8_t> offset_past_end = dxil;
  // This offset lies inside the container but leaves four bytes there, half of a part header, so
  // comparing the offset alone with the size would let it pass.
  PutWord(offset_past_end, kFirstPartOffsetAt, static_cast<uint32_t>(dxil.size() - 4));
  std::vector<uint8_t> offset_into_header = dxil;
  // Offset 8 falls within the digest (bytes 4 to 19), ahead of where a part can start.
  PutWord(offset_into_header, kFirstPartOffsetAt, 8);
  std::vector<uint8_t> many_parts = dxil;
  // At four bytes an entry this count needs a table of 2^32 bytes, which wraps to 0 in 32-bit
  // arithmetic; a bound computed in that width would accept it.
  PutWord(many_parts, 28, 0x40000000);
  std::vector<uint8_t> size_says_more = dxil;
  PutWord(size_says_more, 24, static_cast<uint32_t>(dxil.size() + 4));
  std::vector<uint8_t> garbage(300);
  for (size_t i = 0; i < garbage.size(); ++i) {
    // A fixed pattern, so a failure repeats. It starts 11, 48, 85, 122, which is neither format's
    // magic, and its 300 bytes are whole words, so on Vulkan the length is not what gives it away.
    garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  }
  std::vector<uint8_t> dxbc_garbage = garbage;
  // Past the magic the pattern stays: the size field at 24 reads 0xF2CDA883, far beyond the 300
  // bytes present.
  std::copy_n("DXBC", 4, dxbc_garbage.begin());
  ContainerBuilder without_dxil;
  without_dxil.parts.pop_back();
  ContainerBuilder without_parts;
  without_parts.parts.clear();
  ContainerBuilder short_dxil;
  short_dxil.parts.back().data.resize(20);
  // The expected answers separate three refusals: the code does not start as the wanted format
  // does, it starts with "DXBC" but its structure does not hold, or the container holds together
  // and has no DXIL part.
  return {
      {"DxilOnDirect3D12", ProgramFormat::kDxil, dxil, ProgramFit::kFits},
      {"SpirvOnVulkan", ProgramFormat::kSpirv, spirv, ProgramFit::kFits},
      {"SpirvOnDirect3D12", ProgramFormat::kDxil, spirv, ProgramFit::kOtherFormat},
      {"DxilOnVulkan", ProgramFormat::kSpirv, dxil, ProgramFit::kOtherFormat},
      {"NothingOnDirect3D12", ProgramFormat::kDxil, {}, ProgramFit::kOtherFormat},
      {"NothingOnVulkan", ProgramFormat::kSpirv, {}, ProgramFit::kOtherFormat},
      {"GarbageOnDirect3D12", ProgramFormat::kDxil, garbage, ProgramFit::kOtherFormat},
      {"GarbageOnVulkan", ProgramFormat::kSpirv, garbage, ProgramFit::kOtherFormat},
      {"SpirvShorterThanItsHeader", ProgramFormat::kSpirv, Truncated(spirv, 16),
       ProgramFit::kOtherFormat},
      {"SpirvOfPartWords", ProgramFormat::kSpirv, Truncated(spirv, 255), ProgramFit::kOtherFormat},
      {"DxbcMagicOnly", ProgramFormat::kDxil, Truncated(dxil, 4), ProgramFit::kDamagedContainer},
      {"DxbcCutInItsHeader", ProgramFormat::kDxil, Truncated(dxil, 31),
       ProgramFit::kDamagedContainer},
      {"DxbcCutInItsPartTable", ProgramFormat::kDxil, Truncated(dxil, 36),
       ProgramFit::kDamagedContainer},
      {"DxbcCutInItsDxilPart", ProgramFormat::kDxil, Truncated(dxil, dxil.size() - 1),
       ProgramFit::kDamagedContainer},
      {"DxbcFollowedByGarbage", ProgramFormat::kDxil, dxbc_garbage, ProgramFit::kDamagedContainer},
      {"DxbcWhoseSizeSaysMore", ProgramFormat::kDxil, size_says_more,
       ProgramFit::kDamagedContainer},
      {"DxbcWithMorePartsThanBytes", ProgramFormat::kDxil, many_parts,
       ProgramFit::kDamagedContainer},
      {"DxbcPartOffsetPastTheEnd", ProgramFormat::kDxil, offset_past_end,
       ProgramFit::kDamagedContainer},
      {"DxbcPartOffsetIntoTheHeader", ProgramFormat::kDxil, offset_into_header,
       ProgramFit::kDamagedContainer},
      {"DxbcPartLargerThanTheContainer", ProgramFormat::kDxil, oversized_part,
       ProgramFit::kDamagedContainer},
      {"DxilPartWithoutItsMagic", ProgramFormat::kDxil,
       WithDxilData([](std::vector<uint8_t>& data) { data[8] = 'X'; }),
       ProgramFit::kDamagedContainer},
      {"DxilPartWhoseBitcodeRunsOut", ProgramFormat::kDxil,
       WithDxilData([](std::vector<uint8_t>& data) { PutWord(data, 20, 0x1000); }),
       ProgramFit::kDamagedContainer},
      {"DxilPartWhoseBitcodeIsNotBitcode", ProgramFormat::kDxil,
       WithDxilData([](std::vector<uint8_t>& data) { data[24] = 0; }),
       ProgramFit::kDamagedContainer},
      {"DxilPartShorterThanItsHeader", ProgramFormat::kDxil, short_dxil.Bytes(),
       ProgramFit::kDamagedContainer},
      {"DxbcWithoutADxilPart", ProgramFormat::kDxil, without_dxil.Bytes(), ProgramFit::kNoDxilPart},
      {"DxbcWithoutParts", ProgramFormat::kDxil, without_parts.Bytes(), ProgramFit::kNoDxilPart},
      {"AnythingWhereTheFormatIsNotChecked", ProgramFormat::kUnchecked, garbage, ProgramFit::kFits},
  };
}

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ProgramFormats, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmbeddedDxil, EveryContainerTheBuildMakesCountsAsDxil) {
  // Without this an empty list would pass, as the loop would check nothing.
  ASSERT_FALSE(shaders::DxilPrograms().empty()) << "this build made no DXIL";
  for (const shaders::EmbeddedProgram& program : shaders::DxilPrograms()) {
    EXPECT_EQ(CheckProgramFormat(ProgramFormat::kDxil, {program.bytes, program.size}),
              ProgramFit::kFits)
        << program.name;
  }
}

TEST(DeviceProgramFormat, IsSpirvForVulkanAndForTheSimulatedDirect3D12Here) {
  // The Linux builds meet only the simulation host's Direct3D 12 device, which runs on Vulkan.
  EXPECT_EQ(DeviceProgramFormat(device_api::vulkan), ProgramFormat::kSpirv);
  EXPECT_EQ(DeviceProgramFormat(device_api::d3d12), ProgramFormat::kSpirv);
  // Unchecked means that code of whatever kind is let through, as the last case above shows with
  // garbage.
  EXPECT_EQ(DeviceProgramFormat(device_api::d3d11), ProgramFormat::kUnchecked);
}

}  // namespace
}  // namespace luxara::utils::shader
