// The 64-bit private values a host object carries, one per GUID. Every simulated object keeps
// one of these; the add-on stores its per-object records here.
#pragma once

#include <cstdint>
#include <vector>

#include "host/api.h"

namespace luxara::sim {

class PrivateData {
 public:
  // False when nothing was stored under `key`; *data is then 0.
  bool Get(const reshade::api::guid& key, uint64_t* data) const;
  // Storing 0 forgets the key, as clearing a slot does on the host.
  void Set(const reshade::api::guid& key, uint64_t data);

 private:
  struct Entry {
    reshade::api::guid key;
    uint64_t data;
  };
  // Objects carry a handful of GUIDs at most: a flat list beats a map here.
  std::vector<Entry> entries_;
};

}  // namespace luxara::sim
