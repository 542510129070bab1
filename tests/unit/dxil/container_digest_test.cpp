// The runtime's container digest, checked against an independent computation: a plain MD5 of
// this file (its constants derived from the sine as MD5 defines them, itself checked on MD5's
// published test strings) runs over the whole rows, and the final rows are laid out here from
// the rule: r = n mod 64 remaining bytes; below 56 one row of n x 8, the bytes, 0x80, zeros and
// (n << 1) | 1 in its last word; from 56 on a row of the bytes, 0x80 and zeros, then a row of
// n x 8, zeros and (n << 1) | 1.
//
// No container signed by Microsoft's tools is available on this machine, so no digest here is
// compared with one the runtime is known to accept.
#include "tools/dxil-container/container_digest.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace luxara::testing {
namespace {

class PlainMd5 {
 public:
  PlainMd5() {
    for (int i = 0; i < 64; ++i) {
      sine_[i] = static_cast<uint32_t>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0));
    }
  }

  std::array<uint32_t, 4> state = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

  void Row(const uint8_t* row) {
    static constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
      x[i] = 0;
      for (int k = 3; k >= 0; --k) {
        x[i] = x[i] << 8 | row[4 * i + k];
      }
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      if (i < 16) {
        f = d ^ (b & (c ^ d));
        g = i;
      } else if (i < 32) {
        f = c ^ (d & (b ^ c));
        g = (1 + 5 * i) & 15;
      } else if (i < 48) {
        f = b ^ c ^ d;
        g = (5 + 3 * i) & 15;
      } else {
        f = c ^ (b | ~d);
        g = (7 * i) & 15;
      }
      const uint32_t sum = a + f + sine_[i] + x[g];
      const uint32_t next = b + (sum << kShift[i] | sum >> (32 - kShift[i]));
      a = d;
      d = c;
      c = b;
      b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
  }

  std::string Hex() const {
    std::string text;
    char buffer[3];
    for (uint32_t word : state) {
      for (int i = 0; i < 4; ++i) {
        std::snprintf(buffer, sizeof(buffer), "%02x", (word >> (8 * i)) & 0xFF);
        text += buffer;
      }
    }
    return text;
  }

 private:
  uint32_t sine_[64];
};

void PutLittle32(std::vector<uint8_t>& row, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    row[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// MD5 as published: 0x80, zeros, the 64-bit bit count in the last eight bytes.
std::string StandardMd5(const std::string& message) {
  std::vector<uint8_t> padded(message.begin(), message.end());
  padded.push_back(0x80);
  while (padded.size() % 64 != 56) {
    padded.push_back(0);
  }
  const uint64_t bits = uint64_t{message.size()} * 8;
  for (int i = 0; i < 8; ++i) {
    padded.push_back(static_cast<uint8_t>(bits >> (8 * i)));
  }
  PlainMd5 md5;
  for (size_t i = 0; i < padded.size(); i += 64) {
    md5.Row(padded.data() + i);
  }
  return md5.Hex();
}

TEST(PlainMd5, MatchesThePublishedTestStrings) {
  EXPECT_EQ(StandardMd5(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(StandardMd5("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(StandardMd5("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
  EXPECT_EQ(StandardMd5("abcdefghijklmnopqrstuvwxyz"), "c3fcd3d76192e4007dfb496cca67e13b");
  EXPECT_EQ(StandardMd5("12345678901234567890123456789012345678901234567890123456789012345678901"
                        "234567890"),
            "57edf4a22be3c955ac49da2e2107b67a");
}

// The digest by the rule, over `input` (the container's bytes from offset 20).
std::string DigestByTheRule(const std::vector<uint8_t>& input) {
  const size_t n = input.size();
  const size_t whole = n / 64 * 64;
  const size_t r = n - whole;
  PlainMd5 md5;
  for (size_t i = 0; i < whole; i += 64) {
    md5.Row(input.data() + i);
  }
  std::vector<uint8_t> row(64, 0);
  if (r < 56) {
    PutLittle32(row, 0, static_cast<uint32_t>(n * 8));
    std::copy(input.begin() + whole, input.end(), row.begin() + 4);
    row[4 + r] = 0x80;
    PutLittle32(row, 60, static_cast<uint32_t>(n << 1 | 1));
    md5.Row(row.data());
  } else {
    std::copy(input.begin() + whole, input.end(), row.begin());
    row[r] = 0x80;
    md5.Row(row.data());
    std::vector<uint8_t> last(64, 0);
    PutLittle32(last, 0, static_cast<uint32_t>(n * 8));
    PutLittle32(last, 60, static_cast<uint32_t>(n << 1 | 1));
    md5.Row(last.data());
  }
  return md5.Hex();
}

std::vector<uint8_t> Container(size_t digested) {
  std::vector<uint8_t> bytes(dxil::kDigestedFrom + digested);
  uint32_t seed = 0x2545F491u + static_cast<uint32_t>(digested);
  for (uint8_t& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(seed >> 24);
  }
  return bytes;
}

TEST(ContainerDigest, FollowsTheRuleOnBothSidesOfTheFiftySixByteBoundary) {
  // r = 0, 1, 55 | 56, 63, then the same over several whole rows, and a container-sized input.
  for (size_t n : {0, 1, 55, 56, 63, 64, 65, 64 + 55, 64 + 56, 3 * 64 + 63, 7376 - 20}) {
    const std::vector<uint8_t> bytes = Container(n);
    const std::vector<uint8_t> input(bytes.begin() + dxil::kDigestedFrom, bytes.end());
    EXPECT_EQ(dxil::DigestText(dxil::ComputeDigest(bytes)), DigestByTheRule(input)) << "n = " << n;
  }
}

TEST(ContainerDigest, CoversEveryByteFromOffsetTwentyAndNoneBefore) {
  const std::vector<uint8_t> bytes = Container(300);
  const dxil::Digest digest = dxil::ComputeDigest(bytes);
  for (size_t at : {size_t{0}, size_t{4}, size_t{19}}) {
    std::vector<uint8_t> changed = bytes;
    changed[at] ^= 0xFF;
    EXPECT_EQ(dxil::ComputeDigest(changed), digest) << "byte " << at;
  }
  for (size_t at : {size_t{20}, size_t{150}, bytes.size() - 1}) {
    std::vector<uint8_t> changed = bytes;
    changed[at] ^= 0x01;
    EXPECT_NE(dxil::ComputeDigest(changed), digest) << "byte " << at;
  }
}

TEST(ContainerDigest, IsWrittenAtOffsetFourAndReadBack) {
  std::vector<uint8_t> bytes = Container(100);
  const std::vector<uint8_t> before = bytes;
  dxil::WriteDigest(bytes);
  const dxil::Digest digest = dxil::ComputeDigest(before);
  EXPECT_EQ(dxil::StoredDigest(bytes), digest);
  EXPECT_TRUE(std::equal(digest.begin(), digest.end(), bytes.begin() + 4));
  bytes.erase(bytes.begin() + 4, bytes.begin() + 20);
  std::vector<uint8_t> rest = before;
  rest.erase(rest.begin() + 4, rest.begin() + 20);
  EXPECT_EQ(bytes, rest) << "writing the digest changed another byte";
}

TEST(ContainerDigest, LeavesTooShortAnInputAlone) {
  std::vector<uint8_t> bytes(19, 0xAB);
  dxil::WriteDigest(bytes);
  EXPECT_EQ(bytes, std::vector<uint8_t>(19, 0xAB));
  EXPECT_EQ(dxil::ComputeDigest(bytes), dxil::Digest{});
}

}  // namespace
}  // namespace luxara::testing
