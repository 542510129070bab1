// Little-endian reads from outside bytes that never step past their end: a read beyond it
// fails and leaves the cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace luxara::dxil {

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t position() const { return position_; }
  size_t remaining() const { return bytes_.size() - position_; }

  std::optional<uint32_t> Word() {
    if (remaining() < 4) {
      return std::nullopt;
    }
    const uint8_t* at = bytes_.data() + position_;
    position_ += 4;
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
  }

  // The next `count` bytes, or nothing when fewer are left. `count` may be any size.
  std::optional<std::span<const uint8_t>> Bytes(uint64_t count) {
    if (count > remaining()) {
      return std::nullopt;
    }
    const std::span<const uint8_t> taken = bytes_.subspan(position_, static_cast<size_t>(count));
    position_ += static_cast<size_t>(count);
    return taken;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

// The 32-bit little-endian word at `offset`, which the caller has bounds-checked.
inline uint32_t WordAt(std::span<const uint8_t> bytes, size_t offset) {
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 |
         uint32_t{bytes[offset + 2]} << 16 | uint32_t{bytes[offset + 3]} << 24;
}

}  // namespace luxara::dxil
