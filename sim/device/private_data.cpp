/*
 * Keeps key and value pairs in a flat list, searched by comparing all 16 key bytes while the
 * object's mutex is held. Set keeps at most one entry per key and never stores a 0, so a
 * successful Get always yields a nonzero value.
 */
#include "sim/device/private_data.h"

#include <algorithm>
#include <cstring>

namespace luxara::sim {
namespace {

PrivateData::Key ToKey(const uint8_t bytes[16]) {
  PrivateData::Key key;
  std::memcpy(key.data(), bytes, key.size());
  return key;
}

}  // namespace

bool PrivateData::Get(const uint8_t bytes[16], uint64_t* data) const {
  const Key key = ToKey(bytes);
  const std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    if (entry.key == key) {
      *data = entry.data;
      return true;
    }
  }
  *data = 0;
  return false;
}

void PrivateData::Set(const uint8_t bytes[16], uint64_t data) {
  const Key key = ToKey(bytes);
  const std::lock_guard lock(mutex_);
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return entry.key == key; });
  // Clearing a key that was never set is allowed and does nothing.
  if (data == 0) {
    if (found != entries_.end()) {
      entries_.erase(found);
    }
    return;
  }
  if (found != entries_.end()) {
    found->data = data;
  } else {
    entries_.push_back({key, data});
  }
}

}  // namespace luxara::sim
