/*
 * Keeps GUID-keyed values in a flat list searched from the front. Zero is never stored, so reading
 * 0 means the key is absent.
 */
#include "sim/device/private_data.h"

#include <algorithm>
#include <cstring>

namespace luxara::sim {
namespace {

bool SameGuid(const reshade::api::guid& a, const reshade::api::guid& b) {
  return std::memcmp(&a, &b, sizeof(reshade::api::guid)) == 0;
}

}  // namespace

bool PrivateData::Get(const reshade::api::guid& key, uint64_t* data) const {
  for (const Entry& entry : entries_) {
    if (SameGuid(entry.key, key)) {
      *data = entry.data;
      return true;
    }
  }
  *data = 0;
  return false;
}

void PrivateData::Set(const reshade::api::guid& key, uint64_t data) {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return SameGuid(entry.key, key); });
  if (data == 0) {
    if (found != entries_.end()) {
      entries_.erase(found);
    }
    return;
  }
  // Overwriting in place keeps one entry per key, which lets Get stop at its first match.
  if (found != entries_.end()) {
    found->data = data;
  } else {
    entries_.push_back({key, data});
  }
}

}  // namespace luxara::sim
