// The DXIL container reader on any bytes: it never reads outside them, whatever it decodes lies
// inside them, and sealing succeeds exactly on what the reader accepts, changing nothing but the
// digest (and a sealed container then verifies).
//
// Input: the container's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "tools/dxil-container/container_reader.h"
#include "tools/dxil-container/container_seal.h"

namespace {

using luxara::dxil::DigestCheck;
using luxara::dxil::ReadContainer;
using luxara::dxil::ReadResult;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "dxil container fuzzer: %s\n", what);
    std::abort();
  }
}

bool Inside(std::span<const uint8_t> part, std::span<const uint8_t> whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void CheckDecoded(const luxara::dxil::Container& container, std::span<const uint8_t> input) {
  Require(container.total_size == input.size(), "accepted a total size that is not the input's");
  for (const luxara::dxil::Part& part : container.parts) {
    Require(Inside(part.data, input), "a part lies outside the input");
  }
  Require(Inside(container.program.bitcode, input), "the bitcode lies outside the input");
  for (const luxara::dxil::ResourceBinding& binding : container.pipeline_state.bindings) {
    Require(binding.lower_register <= binding.upper_register, "accepted an empty register range");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that reading past it is caught.
  const std::vector<uint8_t> input(data, data + size);
  const ReadResult structure = ReadContainer(input, DigestCheck::kIgnore);
  const ReadResult verified = ReadContainer(input, DigestCheck::kVerify);
  Require(!verified.ok() || structure.ok(), "verified a container whose structure is refused");
  std::vector<uint8_t> sealed = input;
  const std::string fault = luxara::dxil::SealContainer(sealed);
  if (!structure.ok()) {
    Require(fault == structure.fault, "sealing refused for another reason than reading");
    Require(sealed == input, "a refused container was changed");
    return 0;
  }
  CheckDecoded(structure.container, input);
  Require(fault.empty(), "sealing refused a container the reader accepts");
  Require(ReadContainer(sealed, DigestCheck::kVerify).ok(), "a sealed container does not verify");
  Require(std::equal(sealed.begin(), sealed.begin() + 4, input.begin()) &&
              std::equal(sealed.begin() + 20, sealed.end(), input.begin() + 20),
          "sealing changed more than the digest");
  return 0;
}
