/*
 * Lays out a container in a growing byte vector. The constructor fills `parts` with five defaults,
 * and Bytes() turns whatever `parts` holds when it is called into a header, an offset table and
 * the parts in order. Values known only later are reserved as zeros and patched through PutWord.
 */
#include "tests/unit/dxil/container_builder.h"

#include <span>

#include "tools/dxil-container/container_digest.h"

namespace luxara::testing {

// at() throws std::out_of_range if fewer than four bytes remain at `offset`.
uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t offset) {
  return uint32_t{bytes.at(offset)} | uint32_t{bytes.at(offset + 1)} << 8 |
         uint32_t{bytes.at(offset + 2)} << 16 | uint32_t{bytes.at(offset + 3)} << 24;
}

void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) {
    bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
  }
}

void AppendWord(std::vector<uint8_t>& bytes, uint32_t value) {
  // Grow first: PutWord only overwrites bytes that exist.
  bytes.resize(bytes.size() + 4);
  PutWord(bytes, bytes.size() - 4, value);
}

ContainerBuilder::ContainerBuilder() {
  parts = {
      {"SFI0", std::vector<uint8_t>(8, 0)},
      {"ISG1", {0, 0, 0, 0, 8, 0, 0, 0}},
      {"OSG1", {0, 0, 0, 0, 8, 0, 0, 0}},
      {"PSV0",
       PipelineStateData({{2, 0, 2, 2, 13}, {1, 0, 2, 2, 14}, {3, 0, 5, 6, 4}, {6, 0, 0, 0, 4}}, 8,
                         8, 1)},
      {"DXIL", ProgramData()},
  };
}

std::vector<uint8_t> ContainerBuilder::PipelineStateData(const std::vector<BindingRecord>& bindings,
                                                         uint32_t x, uint32_t y, uint32_t z) {
  std::vector<uint8_t> data;
  AppendWord(data, 48);
  std::vector<uint8_t> info(48, 0);
  info[24] = 5;  // compute
  // Offsets within `info`; the size word in front puts x at byte 40 of the returned data.
  PutWord(info, 36, x);
  PutWord(info, 40, y);
  PutWord(info, 44, z);
  data.insert(data.end(), info.begin(), info.end());
  AppendWord(data, static_cast<uint32_t>(bindings.size()));
  // The record size is written only when records follow; a count of 0 leads straight to the table
  // words.
  if (!bindings.empty()) {
    AppendWord(data, 24);
    for (const BindingRecord& binding : bindings) {
      for (uint32_t word :
           {binding.type, binding.space, binding.lower, binding.upper, binding.kind, uint32_t{0}}) {
        AppendWord(data, word);
      }
    }
  }
  AppendWord(data, 0);  // string table
  AppendWord(data, 0);  // semantic index table
  return data;
}

std::vector<uint8_t> ContainerBuilder::ProgramData(uint32_t bitcode_words) {
  std::vector<uint8_t> data;
  AppendWord(data, 5u << 16 | 6u << 4 | 6u);
  // Length in words, six header words included: the default 4 gives 10, or 40 bytes.
  AppendWord(data, 6 + bitcode_words);
  AppendWord(data, 0x4C495844);  // "DXIL"
  AppendWord(data, 0x106);
  // Counted from the magic at byte 8, so 8 + 16 = 24, where the bitcode starts.
  AppendWord(data, 16);
  AppendWord(data, 4 * bitcode_words);
  const size_t bitcode = data.size();
  data.resize(bitcode + 4 * bitcode_words, 0);
  const uint8_t magic[] = {'B', 'C', 0xC0, 0xDE};
  // The second bound keeps `bitcode_words` = 0 from writing past the end.
  for (size_t i = 0; i < sizeof(magic) && bitcode + i < data.size(); ++i) {
    data[bitcode + i] = magic[i];
  }
  return data;
}

std::vector<uint8_t> ContainerBuilder::Bytes(bool sealed) const {
  std::vector<uint8_t> bytes = {'D', 'X', 'B', 'C'};
  bytes.resize(20, 0);
  AppendWord(bytes, 1);  // version 1.0
  AppendWord(bytes, 0);  // total size, below
  AppendWord(bytes, static_cast<uint32_t>(parts.size()));
  const size_t table = bytes.size();
  bytes.resize(table + 4 * parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    // Taken before the part is appended, so it points at the fourcc. With five parts the table
    // spans bytes 32 to 51 and the first offset is 52.
    PutWord(bytes, table + 4 * i, static_cast<uint32_t>(bytes.size()));
    bytes.insert(bytes.end(), parts[i].fourcc.begin(), parts[i].fourcc.end());
    AppendWord(bytes, static_cast<uint32_t>(parts[i].data.size()));
    bytes.insert(bytes.end(), parts[i].data.begin(), parts[i].data.end());
  }
  PutWord(bytes, 24, static_cast<uint32_t>(bytes.size()));
  if (sealed) {
    // Must come last: the digest covers everything from byte 20, including the size just patched.
    dxil::WriteDigest(bytes);
  }
  return bytes;
}

}  // namespace luxara::testing
