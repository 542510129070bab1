/*
 * Computes, reads and writes the 16-byte digest in a container's header. The bytes from
 * kDigestedFrom on are hashed with MD5's compression function but with padding of their own, so a
 * plain MD5 routine gives another result. ComputeDigest feeds whole 64-byte rows to Compress,
 * CompressFinalRows adds the remainder with the length words, and the four state words become the
 * digest. WriteDigest has to come after the last change to the hashed bytes.
 */
#include "tools/dxil-container/container_digest.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace luxara::dxil {
namespace {

constexpr size_t kRowSize = 64;
// A final row that still has room for the remaining bytes, the 0x80 marker and the last word.
constexpr size_t kLastRowCapacity = 56;

using State = std::array<uint32_t, 4>;
using Row = std::array<uint8_t, kRowSize>;

constexpr State kInitialState = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Assembled byte by byte, so the result does not depend on the machine's byte order or on the
// alignment of `bytes`.
uint32_t LoadWord(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

void StoreWord(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// Mixes one 64-byte row into the state. Rows must arrive in input order, since each starts from
// the state the last one left.
void Compress(State& state, const uint8_t* row) {
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) {
    words[i] = LoadWord(row + 4 * i);
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    uint32_t mix = 0;
    int word = 0;
    switch (round) {
      case 0:
        mix = (b & c) | (~b & d);
        word = step;
        break;
      case 1:
        mix = (d & b) | (~d & c);
        // Each round visits all 16 words once in an order of its own. Step 17, for example, is in
        // round 1, reads word (5 * 17 + 1) % 16 = 6 and rotates by 9.
        word = (5 * step + 1) % 16;
        break;
      case 2:
        mix = b ^ c ^ d;
        word = (3 * step + 5) % 16;
        break;
      default:
        mix = c ^ (b | ~d);
        word = (7 * step) % 16;
        break;
    }
    const uint32_t rotated =
        std::rotl(a + mix + kSine[step] + words[word], kShifts[round][step % 4]);
    a = d;
    d = c;
    c = b;
    b += rotated;
  }
  // The row's result is added to the old state and does not replace it; the sums wrap at 32 bits,
  // as the algorithm expects.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

// The rows after the whole ones: `rest` holds the r = n mod 64 bytes left.
void CompressFinalRows(State& state, std::span<const uint8_t> rest, uint32_t count) {
  const uint32_t bit_count = count * 8;
  const uint32_t last_word = (count << 1) | 1;
  Row row{};
  // At most 55 bytes fit: with the length word before them and the marker after, they end just
  // short of the last word at 60. For an input of 100 bytes, 36 are left, the row starts with 800,
  // the marker is at 40 and the last word is 201.
  if (rest.size() < kLastRowCapacity) {
    StoreWord(row.data(), bit_count);
    std::copy(rest.begin(), rest.end(), row.begin() + 4);
    row[4 + rest.size()] = 0x80;
    StoreWord(row.data() + 60, last_word);
    Compress(state, row.data());
    return;
  }
  // With 56 to 63 bytes left, the data and the marker get a row to themselves, and the two length
  // words go into a second row that is otherwise zero.
  std::copy(rest.begin(), rest.end(), row.begin());
  row[rest.size()] = 0x80;
  Compress(state, row.data());
  row.fill(0);
  StoreWord(row.data(), bit_count);
  StoreWord(row.data() + 60, last_word);
  Compress(state, row.data());
}

}  // namespace

// Input too short to reach kDigestedFrom gives an all-zero digest, with no other sign of failure.
Digest ComputeDigest(std::span<const uint8_t> container) {
  Digest digest{};
  if (container.size() < kDigestedFrom) {
    return digest;
  }
  const std::span<const uint8_t> input = container.subspan(kDigestedFrom);
  State state = kInitialState;
  // Rounded down to whole rows. The final step runs even when nothing is left over, because the
  // length always has to be mixed in.
  const size_t whole = input.size() - input.size() % kRowSize;
  for (size_t offset = 0; offset < whole; offset += kRowSize) {
    Compress(state, input.data() + offset);
  }
  // The runtime counts in 32 bits; containers are far below 4 GiB (their size field is 32-bit).
  CompressFinalRows(state, input.subspan(whole), static_cast<uint32_t>(input.size()));
  for (int i = 0; i < 4; ++i) {
    StoreWord(digest.data() + 4 * i, state[i]);
  }
  return digest;
}

// Gives zeros for input that is too short, just as ComputeDigest does, so two equal digests prove
// nothing until the size has been checked.
Digest StoredDigest(std::span<const uint8_t> container) {
  Digest digest{};
  if (container.size() >= kDigestedFrom) {
    std::memcpy(digest.data(), container.data() + kDigestOffset, digest.size());
  }
  return digest;
}

// Leaves a container that is too short untouched. Writing twice gives the same bytes only as long
// as the digest field lies wholly before kDigestedFrom.
void WriteDigest(std::span<uint8_t> container) {
  if (container.size() < kDigestedFrom) {
    return;
  }
  const Digest digest = ComputeDigest(container);
  std::memcpy(container.data() + kDigestOffset, digest.data(), digest.size());
}

// Two lower-case digits per byte in stored order, high half first: the byte 0x0a becomes "0a".
std::string DigestText(const Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace luxara::dxil
