// The concurrent table of the tracking utilities: 16 submaps, each a node-based hash map (a
// value keeps its address while it lives) guarded by its own reader/writer lock. Lookups take
// their submap's lock shared, changes take it exclusive, and no call ever holds two submap locks.
//
// Tables that live in a cross-add-on shared block are built by the first add-on of the process
// and used through raw pointers by every other copy, so every copy must agree on this layout,
// the hash and the submap choice; nodes come from the process heap so that any copy may free
// what another allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <unordered_map>
#include <utility>

#include "platform/platform.h"

namespace luxara::utils {

// Hash of a 64-bit host handle: the sum of the two halves of the 128-bit product with a fixed odd
// constant, which spreads nearby handles over the whole word.
struct HandleHash {
  uint64_t operator()(uint64_t key) const noexcept {
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(key) * 0xde5fb9d2630458e9ull;
    return static_cast<uint64_t>(product) + static_cast<uint64_t>(product >> 64);
  }
};

inline constexpr size_t kSubmapCount = 16;

// The submap a hash selects: bits above the lowest byte, which the submap's own table uses.
constexpr size_t SubmapIndex(uint64_t hash) {
  return static_cast<size_t>(((hash >> 8) ^ (hash >> 16) ^ (hash >> 24)) & (kSubmapCount - 1));
}

// A standard allocator over the process heap.
template <class T>
struct ProcessHeapAllocator {
  using value_type = T;

  ProcessHeapAllocator() noexcept = default;
  template <class U>
  ProcessHeapAllocator(const ProcessHeapAllocator<U>&) noexcept {}

  T* allocate(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) {
      throw std::bad_alloc();
    }
    void* memory = platform::HeapAllocZeroed(count * sizeof(T));
    if (memory == nullptr) {
      throw std::bad_alloc();
    }
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, size_t) noexcept { platform::HeapFree(memory); }

  template <class U>
  bool operator==(const ProcessHeapAllocator<U>&) const noexcept {
    return true;
  }
};

template <class Key, class Value, class Hash = HandleHash, class KeyEqual = std::equal_to<Key>>
class ShardedMap {
 public:
  ShardedMap() = default;
  ShardedMap(const ShardedMap&) = delete;
  ShardedMap& operator=(const ShardedMap&) = delete;

  static size_t SubmapOf(const Key& key) { return SubmapIndex(Hash{}(key)); }

  // Calls `read(const Value&)` under the shared lock when `key` is present; returns whether it was.
  template <class Reader>
  bool Find(const Key& key, Reader&& read) const {
    const Submap& submap = SubmapFor(key);
    platform::SharedLock hold(submap.lock);
    auto found = submap.table.find(key);
    if (found == submap.table.end()) {
      return false;
    }
    read(found->second);
    return true;
  }

  bool Contains(const Key& key) const {
    return Find(key, [](const Value&) {});
  }

  // Calls `write(Value&)` under the exclusive lock when `key` is present; returns whether it was.
  template <class Writer>
  bool Modify(const Key& key, Writer&& write) {
    Submap& submap = SubmapFor(key);
    platform::ExclusiveLock hold(submap.lock);
    auto found = submap.table.find(key);
    if (found == submap.table.end()) {
      return false;
    }
    write(found->second);
    return true;
  }

  // Builds the value from `args` when `key` is absent; an existing value is left alone. Returns
  // whether it inserted.
  template <class... Args>
  bool Emplace(const Key& key, Args&&... args) {
    Submap& submap = SubmapFor(key);
    platform::ExclusiveLock hold(submap.lock);
    return submap.table.try_emplace(key, std::forward<Args>(args)...).second;
  }

  // Calls `write(Value&, bool inserted)` under the exclusive lock on the value of `key`,
  // default-constructing it first when absent.
  template <class Writer>
  void Upsert(const Key& key, Writer&& write) {
    Submap& submap = SubmapFor(key);
    platform::ExclusiveLock hold(submap.lock);
    auto [position, inserted] = submap.table.try_emplace(key);
    write(position->second, inserted);
  }

  // Removes `key`, first calling `last_look(Value&)` on its value under the exclusive lock.
  // Returns whether it was present.
  template <class Visitor>
  bool Erase(const Key& key, Visitor&& last_look) {
    Submap& submap = SubmapFor(key);
    platform::ExclusiveLock hold(submap.lock);
    auto found = submap.table.find(key);
    if (found == submap.table.end()) {
      return false;
    }
    last_look(found->second);
    submap.table.erase(found);
    return true;
  }

  bool Erase(const Key& key) {
    return Erase(key, [](Value&) {});
  }

  // Calls `write(Value&)` under the exclusive lock when `key` is present, and removes the entry
  // when it returns false. Returns whether the key was present.
  template <class Writer>
  bool ModifyOrErase(const Key& key, Writer&& write) {
    Submap& submap = SubmapFor(key);
    platform::ExclusiveLock hold(submap.lock);
    auto found = submap.table.find(key);
    if (found == submap.table.end()) {
      return false;
    }
    if (!write(found->second)) {
      submap.table.erase(found);
    }
    return true;
  }

  // Removes every entry for which `remove(const Key&, Value&)` is true, one submap at a time
  // under its exclusive lock. Returns how many it removed.
  template <class Predicate>
  size_t EraseIf(Predicate&& remove) {
    size_t removed = 0;
    for (Submap& submap : submaps_) {
      platform::ExclusiveLock hold(submap.lock);
      for (auto position = submap.table.begin(); position != submap.table.end();) {
        if (remove(position->first, position->second)) {
          position = submap.table.erase(position);
          ++removed;
        } else {
          ++position;
        }
      }
    }
    return removed;
  }

  // Calls `visit(const Key&, const Value&)` for every entry, one submap at a time under its
  // shared lock. Entries changed concurrently in other submaps may or may not be seen.
  template <class Visitor>
  void ForEach(Visitor&& visit) const {
    for (const Submap& submap : submaps_) {
      platform::SharedLock hold(submap.lock);
      for (const auto& [key, value] : submap.table) {
        visit(key, value);
      }
    }
  }

  size_t Size() const {
    size_t total = 0;
    for (const Submap& submap : submaps_) {
      platform::SharedLock hold(submap.lock);
      total += submap.table.size();
    }
    return total;
  }

 private:
  using Table = std::unordered_map<Key, Value, Hash, KeyEqual,
                                   ProcessHeapAllocator<std::pair<const Key, Value>>>;

  // No over-alignment: shared blocks come from the process heap, which guarantees 16 bytes.
  struct Submap {
    mutable platform::RwLock lock;
    Table table;
  };
#if defined(_WIN32)
  // A slim lock and the table: 64 bytes, so that a map fills 1024 bytes of a shared block.
  static_assert(sizeof(Submap) == 64);
#endif

  Submap& SubmapFor(const Key& key) {
    return submaps_[SubmapOf(key)];
  }
  const Submap& SubmapFor(const Key& key) const {
    return submaps_[SubmapOf(key)];
  }

  std::array<Submap, kSubmapCount> submaps_;
};

}  // namespace luxara::utils
