/*
 * Puts SPIR-V into the container and takes it out again; unwrapping tries plain SPIR-V first, then
 * a container whose stated size must match exactly.
 */
#include "sim/device/bytecode.h"

#include <cstring>

namespace luxara::sim {
namespace {

constexpr uint32_t kSpirvMagic = 0x07230203;

uint32_t ReadU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

bool IsSpirv(std::span<const uint8_t> bytes) {
  // The size tests come first so that ReadU32 has its four bytes; 20 bytes are SPIR-V's five-word
  // header.
  return bytes.size() >= 20 && bytes.size() % 4 == 0 && ReadU32(bytes.data()) == kSpirvMagic;
}

}  // namespace

std::vector<uint8_t> WrapSpirv(std::span<const uint8_t> spirv) {
  std::vector<uint8_t> code(kContainerHeaderBytes + spirv.size() + kForgeBytes, 0);
  std::memcpy(code.data(), kContainerMagic, sizeof(kContainerMagic));
  const auto size = static_cast<uint32_t>(spirv.size());
  for (int i = 0; i < 4; ++i) {
    code[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  }
  std::memcpy(code.data() + kContainerHeaderBytes, spirv.data(), spirv.size());
  return code;
}

std::optional<gpu::Spirv> SpirvOfCode(std::span<const uint8_t> code) {
  if (IsSpirv(code)) {
    return gpu::SpirvFromBytes(code.data(), code.size());
  }
  if (code.size() < kContainerHeaderBytes + kForgeBytes ||
      std::memcmp(code.data(), kContainerMagic, sizeof(kContainerMagic)) != 0) {
    return std::nullopt;
  }
  const uint32_t size = ReadU32(code.data() + 4);
  // The lower bound above keeps this subtraction from wrapping. With 20 bytes of SPIR-V the code
  // is 8 + 20 + 4 = 32 bytes, so the field must say 20.
  if (size != code.size() - kContainerHeaderBytes - kForgeBytes) {
    return std::nullopt;
  }
  const std::span<const uint8_t> inner = code.subspan(kContainerHeaderBytes, size);
  if (!IsSpirv(inner)) {
    return std::nullopt;
  }
  return gpu::SpirvFromBytes(inner.data(), inner.size());
}

}  // namespace luxara::sim
