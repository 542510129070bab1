// Sealing: a container's structure and parts are checked, the runtime's digest is written into
// it, and the result is read again with the digest verified.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace luxara::dxil {

// Empty on success; else the fault, and `container` is left as it was.
std::string SealContainer(std::span<uint8_t> container);

}  // namespace luxara::dxil
