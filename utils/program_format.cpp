#include "utils/program_format.h"

#include <cstring>

#include "platform/program_format.h"

namespace luxara::utils::shader {
namespace {

using reshade::api::device_api;

constexpr uint32_t kSpirvMagic = 0x07230203;
// The smallest SPIR-V module: its five header words.
constexpr size_t kSpirvHeaderBytes = 20;

// The container header: "DXBC", a 16-byte digest, a 2 x 16-bit version, the container's size in
// bytes and the number of parts; the parts' offsets follow it.
constexpr size_t kContainerSizeAt = 24;
constexpr size_t kPartCountAt = 28;
constexpr size_t kContainerHeaderBytes = 32;
// Each part starts with its four-character code and the size of what follows.
constexpr size_t kPartHeaderBytes = 8;
// The DXIL part: program version, size in 32-bit words, then the bitcode header ("DXIL", DXIL
// version, offset of the bitcode from the start of the bitcode header, bitcode size).
constexpr size_t kBitcodeHeaderAt = 8;
constexpr size_t kBitcodeOffsetAt = 16;
constexpr size_t kBitcodeSizeAt = 20;
constexpr size_t kProgramHeaderBytes = 24;
constexpr uint8_t kBitcodeMagic[4] = {'B', 'C', 0xC0, 0xDE};

uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
         uint32_t{bytes[at + 3]} << 24;
}

bool StartsWith(std::span<const uint8_t> bytes, const char (&text)[5]) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), text, 4) == 0;
}

bool IsSpirv(std::span<const uint8_t> code) {
  return code.size() >= kSpirvHeaderBytes && code.size() % 4 == 0 &&
         ReadU32(code, 0) == kSpirvMagic;
}

// `part` is the DXIL part's content, after its part header.
bool IsWholeDxilPart(std::span<const uint8_t> part) {
  if (part.size() < kProgramHeaderBytes || !StartsWith(part.subspan(kBitcodeHeaderAt), "DXIL")) {
    return false;
  }
  const uint64_t bitcode_at = uint64_t{kBitcodeHeaderAt} + ReadU32(part, kBitcodeOffsetAt);
  const uint64_t bitcode_size = ReadU32(part, kBitcodeSizeAt);
  return bitcode_size >= sizeof(kBitcodeMagic) && bitcode_at + bitcode_size <= part.size() &&
         std::memcmp(part.data() + bitcode_at, kBitcodeMagic, sizeof(kBitcodeMagic)) == 0;
}

ProgramFit CheckDxilContainer(std::span<const uint8_t> code) {
  if (!StartsWith(code, "DXBC")) {
    return ProgramFit::kOtherFormat;
  }
  if (code.size() < kContainerHeaderBytes || ReadU32(code, kContainerSizeAt) != code.size()) {
    return ProgramFit::kDamagedContainer;
  }
  const uint64_t part_count = ReadU32(code, kPartCountAt);
  const uint64_t parts_at = kContainerHeaderBytes + 4 * part_count;
  if (parts_at > code.size()) {
    return ProgramFit::kDamagedContainer;
  }
  bool has_dxil = false;
  for (uint64_t i = 0; i < part_count; ++i) {
    const uint64_t at = ReadU32(code, static_cast<size_t>(kContainerHeaderBytes + 4 * i));
    if (at < parts_at || at + kPartHeaderBytes > code.size()) {
      return ProgramFit::kDamagedContainer;
    }
    const uint64_t size = ReadU32(code, static_cast<size_t>(at + 4));
    if (at + kPartHeaderBytes + size > code.size()) {
      return ProgramFit::kDamagedContainer;
    }
    const std::span<const uint8_t> part = code.subspan(static_cast<size_t>(at));
    if (!StartsWith(part, "DXIL")) {
      continue;
    }
    if (!IsWholeDxilPart(part.subspan(kPartHeaderBytes, static_cast<size_t>(size)))) {
      return ProgramFit::kDamagedContainer;
    }
    has_dxil = true;
  }
  return has_dxil ? ProgramFit::kFits : ProgramFit::kNoDxilPart;
}

}  // namespace

ProgramFormat DeviceProgramFormat(device_api api) {
  switch (api) {
    case device_api::vulkan:
      return ProgramFormat::kSpirv;
    case device_api::d3d12:
      return platform::Direct3D12ProgramCode() == platform::Direct3D12Code::kDxil
                 ? ProgramFormat::kDxil
                 : ProgramFormat::kSpirv;
    default:
      return ProgramFormat::kUnchecked;
  }
}

ProgramFit CheckProgramFormat(ProgramFormat wanted, std::span<const uint8_t> code) {
  switch (wanted) {
    case ProgramFormat::kUnchecked:
      return ProgramFit::kFits;
    case ProgramFormat::kSpirv:
      return IsSpirv(code) ? ProgramFit::kFits : ProgramFit::kOtherFormat;
    case ProgramFormat::kDxil:
      return CheckDxilContainer(code);
  }
  return ProgramFit::kOtherFormat;
}

const char* ProgramMisfitReason(ProgramFormat wanted, ProgramFit fit) {
  switch (fit) {
    case ProgramFit::kFits:
      return "the program fits";
    case ProgramFit::kOtherFormat:
      return wanted == ProgramFormat::kDxil ? "this build carries no Direct3D 12 program"
                                            : "this build carries no SPIR-V program";
    case ProgramFit::kDamagedContainer:
      return "its DXBC container is truncated or damaged";
    case ProgramFit::kNoDxilPart:
      return "its DXBC container has no DXIL part";
  }
  return "unknown";
}

}  // namespace luxara::utils::shader
