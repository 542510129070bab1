// The format check of replacement code: what each kind of device takes, and how far a "DXBC"
// container is looked into before it counts as DXIL.
#include "utils/program_format.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/program_code.h"

namespace luxara::utils::shader {
namespace {

using reshade::api::device_api;
using testing::ContainerPart;
using testing::DxbcContainer;
using testing::DxilContainer;
using testing::DxilPartData;
using testing::SpirvCode;

// Writes the value low byte first, the byte order of the container's fields: 0x10000 becomes 00 00
// 01 00. Nothing checks the range, so at + 4 must not exceed the vector's size.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Takes the bytes by value, so the caller's vector stays whole for further cases. A size above the
// current one would pad with zeros instead of cutting.
std::vector<uint8_t> Truncated(std::vector<uint8_t> code, size_t size) {
  code.resize(size);
  return code;
}

// A whole container whose second part (the DXIL part) is changed by `change`, the container's
// size kept right.
std::vector<uint8_t> WithDxilData(void (*change)(std::vector<uint8_t>&)) {
  std::vector<uint8_t> data = DxilPartData(3);
  // The change comes before the container is built around the data, so the outer sizes agree and
  // only the inside of the DXIL part is wrong.
  change(data);
  return DxbcContainer({{"SFI0", std::vector<uint8_t>(8, 0)}, {"DXIL", data}});
}

// The offset of the DXIL part of DxilContainer(): header, two offsets, SFI0 with 8 bytes.
constexpr size_t kDxilPartAt = 32 + 8 + 16;

struct FormatCase {
  // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
  // underscores.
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
  const std::vector<uint8_t> dxil = DxilContainer(1);
  const std::vector<uint8_t> spirv = SpirvCode(2);
  std::vector<uint8_t> oversized_part = dxil;
  // A part starts with a four-byte name and then its size, so this is byte 56 + 4 = 60; the DXIL
  // part now claims 65536 bytes.
  PutU32(oversized_part, kDxilPartAt + 4, 0x10000);
  std::vector<uint8_t> offset_past_end = dxil;
  // Byte 36 is the second entry of the offset table, the DXIL part's. Four bytes from the end
  // there is room for a part's name but not for its size.
  PutU32(offset_past_end, 36, static_cast<uint32_t>(dxil.size() - 4));
  std::vector<uint8_t> offset_into_header = dxil;
  PutU32(offset_into_header, 36, 8);
  std::vector<uint8_t> many_parts = dxil;
  // Byte 28 holds the part count. 0x40000000 offsets of four bytes make 2^32, which wraps to 0 in
  // 32 bits, so a bound computed in that width would let this count through.
  PutU32(many_parts, 28, 0x40000000);
  std::vector<uint8_t> size_says_more = dxil;
  PutU32(size_says_more, 24, static_cast<uint32_t>(dxil.size() + 4));
  std::vector<uint8_t> garbage(300);
  for (size_t i = 0; i < garbage.size(); ++i) {
    // A fixed pattern keeps failures repeatable. It starts 11, 48, 85, 122, which is neither
    // container's magic, and 300 bytes are whole words, so length alone does not rule out SPIR-V.
    garbage[i] = static_cast<uint8_t>(i * 37 + 11);
  }
  std::vector<uint8_t> dxbc_garbage = garbage;
  std::copy_n("DXBC", 4, dxbc_garbage.begin());
  // Four whole words, one short of the five-word SPIR-V header, so only the header's length can
  // fail the check.
  std::vector<uint8_t> short_spirv = Truncated(spirv, 16);
  std::vector<uint8_t> ragged_spirv = Truncated(spirv, 255);
  // Without the "DXBC" magic the verdict is another format; with it, every broken field means a
  // damaged container, and an intact one lacking a DXIL part has its own verdict. The cuts sit at
  // the edges: 31 is one byte short of the 32-byte header, and 36 holds one of two offsets.
  return {
      {"DxilOnDirect3D12", ProgramFormat::kDxil, dxil, ProgramFit::kFits},
      {"SpirvOnVulkan", ProgramFormat::kSpirv, spirv, ProgramFit::kFits},
      {"SpirvOnDirect3D12", ProgramFormat::kDxil, spirv, ProgramFit::kOtherFormat},
      {"DxilOnVulkan", ProgramFormat::kSpirv, dxil, ProgramFit::kOtherFormat},
      {"NothingOnDirect3D12", ProgramFormat::kDxil, {}, ProgramFit::kOtherFormat},
      {"NothingOnVulkan", ProgramFormat::kSpirv, {}, ProgramFit::kOtherFormat},
      {"GarbageOnDirect3D12", ProgramFormat::kDxil, garbage, ProgramFit::kOtherFormat},
      {"GarbageOnVulkan", ProgramFormat::kSpirv, garbage, ProgramFit::kOtherFormat},
      {"SpirvShorterThanItsHeader", ProgramFormat::kSpirv, short_spirv, ProgramFit::kOtherFormat},
      {"SpirvOfPartWords", ProgramFormat::kSpirv, ragged_spirv, ProgramFit::kOtherFormat},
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
       WithDxilData([](std::vector<uint8_t>& data) { PutU32(data, 20, 0x1000); }),
       ProgramFit::kDamagedContainer},
      {"DxilPartWhoseBitcodeIsNotBitcode", ProgramFormat::kDxil,
       WithDxilData([](std::vector<uint8_t>& data) { data[16 + 8] = 0; }),
       ProgramFit::kDamagedContainer},
      {"DxilPartShorterThanItsHeader", ProgramFormat::kDxil,
       DxbcContainer({{"DXIL", std::vector<uint8_t>(20, 0)}}), ProgramFit::kDamagedContainer},
      {"DxbcWithoutADxilPart", ProgramFormat::kDxil,
       DxbcContainer({{"SFI0", std::vector<uint8_t>(8, 0)}, {"PSV0", std::vector<uint8_t>(52, 0)}}),
       ProgramFit::kNoDxilPart},
      {"DxbcWithoutParts", ProgramFormat::kDxil, DxbcContainer({}), ProgramFit::kNoDxilPart},
      {"AnythingWhereTheFormatIsNotChecked", ProgramFormat::kUnchecked, garbage, ProgramFit::kFits},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFormats, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceProgramFormat, IsSpirvForVulkanAndForTheSimulatedDirect3D12Here) {
  // The Linux builds meet only the simulation host's Direct3D 12 device, which runs on Vulkan.
  EXPECT_EQ(DeviceProgramFormat(device_api::vulkan), ProgramFormat::kSpirv);
  EXPECT_EQ(DeviceProgramFormat(device_api::d3d12), ProgramFormat::kSpirv);
  // Unchecked means that any bytes fit, as the garbage in the last case above does.
  EXPECT_EQ(DeviceProgramFormat(device_api::d3d11), ProgramFormat::kUnchecked);
}

}  // namespace
}  // namespace luxara::utils::shader
