// Builds small DXIL containers for the reader's tests: the parts Mesa's compiler writes, with a
// PSV0 of the version that carries the thread-group size and a DXIL part whose "bitcode" is only
// LLVM's magic and padding. Each piece can be changed before Bytes() lays the container out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace luxara::testing {

struct BindingRecord {
  uint32_t type;
  uint32_t space;
  uint32_t lower;
  uint32_t upper;
  uint32_t kind;
};

struct BuiltPart {
  std::string fourcc;
  std::vector<uint8_t> data;
};

class ContainerBuilder {
 public:
  ContainerBuilder();

  // The PSV0 data for these bindings and thread-group size (48-byte runtime information,
  // 24-byte binding records).
  static std::vector<uint8_t> PipelineStateData(const std::vector<BindingRecord>& bindings,
                                                uint32_t x, uint32_t y, uint32_t z);
  // The DXIL part's data: compute, shader model 6.6, `bitcode_words` words of bitcode.
  static std::vector<uint8_t> ProgramData(uint32_t bitcode_words = 4);

  // The container, with the runtime's digest unless `sealed` is false (digest all zeros).
  std::vector<uint8_t> Bytes(bool sealed = true) const;

  std::vector<BuiltPart> parts;
};

// Little-endian access to a word of a byte vector.
uint32_t GetWord(const std::vector<uint8_t>& bytes, size_t offset);
void PutWord(std::vector<uint8_t>& bytes, size_t offset, uint32_t value);
void AppendWord(std::vector<uint8_t>& bytes, uint32_t value);

}  // namespace luxara::testing
