#include "tests/support/program_code.h"

#include <cstring>

namespace luxara::testing {
namespace {

void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void AppendU32(std::vector<uint8_t>& bytes, uint32_t value) {
  bytes.resize(bytes.size() + 4);
  PutU32(bytes, bytes.size() - 4, value);
}

void AppendText(std::vector<uint8_t>& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.begin() + 4);
}

uint8_t SeededByte(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return static_cast<uint8_t>(state >> 24);
}

}  // namespace

std::vector<uint8_t> SpirvCode(uint32_t seed, size_t size) {
  std::vector<uint8_t> code(size);
  uint32_t state = seed * 2654435761u + 7;
  for (uint8_t& byte : code) {
    byte = SeededByte(state);
  }
  PutU32(code, 0, 0x07230203);
  return code;
}

std::vector<uint8_t> DxbcContainer(const std::vector<ContainerPart>& parts) {
  std::vector<uint8_t> bytes;
  AppendText(bytes, "DXBC");
  bytes.resize(bytes.size() + 16, 0);  // digest
  AppendU32(bytes, 1);                 // version 1.0
  AppendU32(bytes, 0);                 // size, written below
  AppendU32(bytes, static_cast<uint32_t>(parts.size()));
  size_t at = bytes.size() + 4 * parts.size();
  for (const ContainerPart& part : parts) {
    AppendU32(bytes, static_cast<uint32_t>(at));
    at += 8 + part.data.size();
  }
  for (const ContainerPart& part : parts) {
    AppendText(bytes, part.fourcc);
    AppendU32(bytes, static_cast<uint32_t>(part.data.size()));
    bytes.insert(bytes.end(), part.data.begin(), part.data.end());
  }
  PutU32(bytes, 24, static_cast<uint32_t>(bytes.size()));
  return bytes;
}

std::vector<uint8_t> DxilPartData(uint32_t seed, size_t bitcode_bytes) {
  std::vector<uint8_t> data;
  AppendU32(data, 0x00050066);  // compute shader, model 6.6
  AppendU32(data, static_cast<uint32_t>((24 + bitcode_bytes) / 4));
  AppendText(data, "DXIL");
  AppendU32(data, 0x100);  // DXIL 1.0
  AppendU32(data, 16);     // the bitcode follows the 16-byte bitcode header
  AppendU32(data, static_cast<uint32_t>(bitcode_bytes));
  uint32_t state = seed;
  const uint8_t magic[4] = {'B', 'C', 0xC0, 0xDE};
  for (size_t i = 0; i < bitcode_bytes; ++i) {
    data.push_back(i < 4 ? magic[i] : SeededByte(state));
  }
  return data;
}

std::vector<uint8_t> DxilContainer(uint32_t seed) {
  return DxbcContainer({{"SFI0", std::vector<uint8_t>(8, 0)}, {"DXIL", DxilPartData(seed)}});
}

}  // namespace luxara::testing
