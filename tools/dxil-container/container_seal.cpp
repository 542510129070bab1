#include "tools/dxil-container/container_seal.h"

#include <algorithm>

#include "tools/dxil-container/container_digest.h"
#include "tools/dxil-container/container_reader.h"

namespace luxara::dxil {

std::string SealContainer(std::span<uint8_t> container) {
  const ReadResult unsealed = ReadContainer(container, DigestCheck::kIgnore);
  if (!unsealed.ok()) {
    return unsealed.fault;
  }
  const Digest before = StoredDigest(container);
  WriteDigest(container);
  const ReadResult sealed = ReadContainer(container, DigestCheck::kVerify);
  if (!sealed.ok()) {
    std::copy(before.begin(), before.end(), container.begin() + kDigestOffset);
    return "after sealing: " + sealed.fault;
  }
  return {};
}

}  // namespace luxara::dxil
