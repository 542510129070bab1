// The digest the Direct3D 12 runtime recomputes over a DXIL container and compares with the 16
// bytes stored at offset 4. It runs MD5's compression function (initial state, round constants,
// 64-byte rows of little-endian words) over the container from byte 20 to its end; only the final
// rows differ from MD5's padding: they carry the bit count first and (n << 1) | 1 last.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace luxara::dxil {

using Digest = std::array<uint8_t, 16>;

// Where the digest sits in a container, and where the bytes it covers start.
inline constexpr size_t kDigestOffset = 4;
inline constexpr size_t kDigestedFrom = kDigestOffset + sizeof(Digest);

// The digest of `container` (at least kDigestedFrom bytes, else all zeros).
Digest ComputeDigest(std::span<const uint8_t> container);

// The stored digest of `container` (at least kDigestedFrom bytes).
Digest StoredDigest(std::span<const uint8_t> container);

// Stores the computed digest at offset 4; does nothing to a container shorter than kDigestedFrom.
void WriteDigest(std::span<uint8_t> container);

// 32 lower-case hex digits, in byte order.
std::string DigestText(const Digest& digest);

}  // namespace luxara::dxil
