// The add-on's look at replacement code on any bytes: it never reads outside them (the sanitizers
// watch), and it calls code "another format" on Direct3D 12 exactly when the bytes do not start
// as a "DXBC" container, whatever follows.
//
// Input: the code's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "utils/program_format.h"

namespace {

using luxara::utils::shader::CheckProgramFormat;
using luxara::utils::shader::ProgramFit;
using luxara::utils::shader::ProgramFormat;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "program format fuzzer: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> code(data, size);
  const ProgramFit dxil = CheckProgramFormat(ProgramFormat::kDxil, code);
  const bool container = size >= 4 && std::memcmp(data, "DXBC", 4) == 0;
  Require((dxil == ProgramFit::kOtherFormat) == !container,
          "only code that does not start with DXBC is another format");
  const ProgramFit spirv = CheckProgramFormat(ProgramFormat::kSpirv, code);
  Require(spirv == ProgramFit::kFits || spirv == ProgramFit::kOtherFormat,
          "SPIR-V is either SPIR-V or not");
  Require(CheckProgramFormat(ProgramFormat::kUnchecked, code) == ProgramFit::kFits,
          "unchecked code always fits");
  return 0;
}
