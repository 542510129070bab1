// Pieces of host objects the benchmarks build their fakes from.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace luxara::bench {

// `code` made to read as SPIR-V (its first word the SPIR-V magic number): replacement code must be
// in the format the device takes, and the fake devices take SPIR-V.
inline std::vector<uint8_t> AsSpirv(std::vector<uint8_t> code) {
  constexpr uint8_t kSpirvMagic[] = {0x03, 0x02, 0x23, 0x07};  // 0x07230203, little-endian
  std::memcpy(code.data(), kSpirvMagic, sizeof(kSpirvMagic));
  return code;
}

// The i-th of a run of handles spaced as the host's pipeline handles are.
constexpr uint64_t HandleOf(int64_t i) {
  return 0x7ff612340000ull + static_cast<uint64_t>(i) * 0x40;
}

// Private data in a few unlocked slots, as the host keeps it for an object one recording thread
// uses (the simulation's objects lock theirs, for tests that share them between threads).
template <class Base>
class WithPrivateData : public Base {
 public:
  void get_private_data(const uint8_t key[16], uint64_t* data) const override {
    *data = 0;
    for (const Slot& slot : slots_) {
      if (std::memcmp(slot.key, key, 16) == 0) {
        *data = slot.value;
        return;
      }
    }
  }
  void set_private_data(const uint8_t key[16], uint64_t data) override {
    for (Slot& slot : slots_) {
      if (std::memcmp(slot.key, key, 16) == 0 || slot.value == 0) {
        std::memcpy(slot.key, key, 16);
        slot.value = data;
        return;
      }
    }
  }

 private:
  struct Slot {
    uint8_t key[16] = {};
    uint64_t value = 0;
  };
  Slot slots_[4];
};

}  // namespace luxara::bench
