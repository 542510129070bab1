// The 64-bit private values a host object carries, one per GUID. Every simulated object keeps
// one of these; the add-on stores its per-object records here.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace luxara::sim {

class PrivateData {
 public:
  // The host's GUIDs are 16 raw bytes.
  using Key = std::array<uint8_t, 16>;

  // False when nothing was stored under `key`; *data is then 0.
  bool Get(const uint8_t key[16], uint64_t* data) const;
  // Storing 0 forgets the key, as clearing a slot does on the host.
  void Set(const uint8_t key[16], uint64_t data);

 private:
  struct Entry {
    Key key;
    uint64_t data;
  };
  // Objects carry a handful of GUIDs at most: a flat list beats a map here.
  mutable std::mutex mutex_;  // the host allows private data from any thread
  std::vector<Entry> entries_;
};

}  // namespace luxara::sim
