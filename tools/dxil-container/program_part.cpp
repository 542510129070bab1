// The DXIL part: a program header (shader kind and model, size in 32-bit words) followed by a
// bitcode header ("DXIL", DXIL version, offset and size of the bitcode) and the LLVM bitcode.
#include <cstring>

#include "tools/dxil-container/byte_cursor.h"
#include "tools/dxil-container/container_reader.h"

namespace luxara::dxil {
namespace {

constexpr size_t kProgramHeaderSize = 8;
constexpr size_t kBitcodeHeaderSize = 16;
constexpr uint32_t kBitcodeHeaderMagic = FourCc("DXIL");
constexpr uint8_t kBitcodeMagic[4] = {'B', 'C', 0xC0, 0xDE};

}  // namespace

std::string ReadProgramPart(std::span<const uint8_t> data, ProgramHeader& program) {
  if (data.size() < kProgramHeaderSize + kBitcodeHeaderSize) {
    return "truncated program header: " + std::to_string(data.size()) + " bytes, " +
           std::to_string(kProgramHeaderSize + kBitcodeHeaderSize) + " needed";
  }
  ByteCursor cursor(data);
  const uint32_t version = *cursor.Word();
  const uint32_t size_in_words = *cursor.Word();
  program.shader_kind = version >> 16;
  program.shader_model_major = (version >> 4) & 0xF;
  program.shader_model_minor = version & 0xF;
  if (data.size() % 4 != 0 || size_in_words != data.size() / 4) {
    return "program size of " + std::to_string(size_in_words) + " words differs from the part's " +
           std::to_string(data.size()) + " bytes";
  }
  if (*cursor.Word() != kBitcodeHeaderMagic) {
    return "the bitcode header does not start with \"DXIL\"";
  }
  program.dxil_version = *cursor.Word();
  const uint32_t bitcode_offset = *cursor.Word();
  const uint32_t bitcode_size = *cursor.Word();
  const uint64_t room = data.size() - kProgramHeaderSize;
  if (bitcode_offset < kBitcodeHeaderSize || bitcode_offset > room ||
      bitcode_size > room - bitcode_offset) {
    return "bitcode at offset " + std::to_string(bitcode_offset) + " of " +
           std::to_string(bitcode_size) + " bytes does not fit the part's " + std::to_string(room) +
           " bytes after the program header";
  }
  program.bitcode = data.subspan(kProgramHeaderSize + bitcode_offset, bitcode_size);
  if (program.bitcode.size() < sizeof(kBitcodeMagic) ||
      std::memcmp(program.bitcode.data(), kBitcodeMagic, sizeof(kBitcodeMagic)) != 0) {
    return "the bitcode does not start with LLVM's bitcode magic";
  }
  return {};
}

}  // namespace luxara::dxil
