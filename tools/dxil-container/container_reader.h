// The reader of a DXIL container: outside input, so every offset and size is checked against the
// bytes before it is used, and any fault is refused with a sentence saying what is wrong.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tools/dxil-container/container.h"

namespace luxara::dxil {

enum class DigestCheck { kVerify, kIgnore };

struct ReadResult {
  Container container;  // meaningful only when ok()
  std::string fault;    // empty when the container was read
  bool ok() const { return fault.empty(); }
};

// Reads the header, the part table and the two parts every program needs: DXIL (program header
// and bitcode) and PSV0 (bindings and thread-group size). With DigestCheck::kVerify the stored
// digest must equal the recomputed one.
ReadResult ReadContainer(std::span<const uint8_t> bytes, DigestCheck digest_check);

// The part readers, each given the part's data (after its code and size).
std::string ReadProgramPart(std::span<const uint8_t> data, ProgramHeader& program);
std::string ReadPipelineStatePart(std::span<const uint8_t> data, PipelineState& state);

}  // namespace luxara::dxil
