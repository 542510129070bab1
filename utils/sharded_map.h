// The concurrent table of the tracking utilities: 16 submaps, each a node-based hash table (a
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

// One submap's table: chains of process-heap nodes hung from a power-of-two bucket array, so
// that a lookup masks the hash instead of dividing by a prime. A node keeps its address until it
// is erased. The caller holds the submap's lock; the table itself locks nothing.
template <class Key, class Value, class KeyEqual>
class ChainedTable {
 public:
  struct Node {
    template <class... Args>
    Node(uint64_t node_hash, const Key& node_key, Args&&... args)
        : hash(node_hash), key(node_key), value(std::forward<Args>(args)...) {}
    Node* next = nullptr;
    uint64_t hash;
    Key key;
    Value value;
  };

  ChainedTable() = default;
  ChainedTable(const ChainedTable&) = delete;
  ChainedTable& operator=(const ChainedTable&) = delete;
  ~ChainedTable() {
    EraseIf([](const Key&, Value&) { return true; });
    platform::HeapFree(buckets_);
  }

  Node* Find(const Key& key, uint64_t hash) const {
    if (buckets_ == nullptr) {
      return nullptr;
    }
    for (Node* node = buckets_[hash & mask_]; node != nullptr; node = node->next) {
      if (node->hash == hash && KeyEqual{}(node->key, key)) {
        return node;
      }
    }
    return nullptr;
  }

  // The node of `key`, built from `args` first when absent; the flag says whether it was built.
  template <class... Args>
  std::pair<Node*, bool> TryEmplace(const Key& key, uint64_t hash, Args&&... args) {
    if (Node* found = Find(key, hash)) {
      return {found, false};
    }
    if (size_ + 1 > BucketCount()) {
      Grow();
    }
    void* memory = platform::HeapAllocZeroed(sizeof(Node));
    if (memory == nullptr) {
      throw std::bad_alloc();
    }
    Node* node;
    try {
      node = new (memory) Node(hash, key, std::forward<Args>(args)...);
    } catch (...) {
      platform::HeapFree(memory);
      throw;
    }
    Node*& head = buckets_[hash & mask_];
    node->next = head;
    head = node;
    ++size_;
    return {node, true};
  }

  // Unlinks and frees `node`, which must be in this table.
  void Erase(Node* node) {
    Node** link = &buckets_[node->hash & mask_];
    while (*link != node) {
      link = &(*link)->next;
    }
    *link = node->next;
    Free(node);
  }

  template <class Predicate>
  size_t EraseIf(Predicate&& remove) {
    size_t removed = 0;
    for (size_t b = 0; buckets_ != nullptr && b <= mask_; ++b) {
      for (Node** link = &buckets_[b]; *link != nullptr;) {
        Node* node = *link;
        if (remove(static_cast<const Key&>(node->key), node->value)) {
          *link = node->next;
          Free(node);
          ++removed;
        } else {
          link = &node->next;
        }
      }
    }
    return removed;
  }

  template <class Visitor>
  void ForEach(Visitor&& visit) const {
    for (size_t b = 0; buckets_ != nullptr && b <= mask_; ++b) {
      for (const Node* node = buckets_[b]; node != nullptr; node = node->next) {
        visit(node->key, static_cast<const Value&>(node->value));
      }
    }
  }

  size_t Size() const { return size_; }

 private:
  static constexpr size_t kFirstBucketCount = 8;

  size_t BucketCount() const { return buckets_ == nullptr ? 0 : mask_ + 1; }

  void Free(Node* node) {
    node->~Node();
    platform::HeapFree(node);
    --size_;
  }

  // Doubles the bucket array (load factor at most 1) and rehangs every node by its kept hash.
  void Grow() {
    const size_t count = buckets_ == nullptr ? kFirstBucketCount : 2 * (mask_ + 1);
    if (count > SIZE_MAX / sizeof(Node*)) {
      throw std::bad_alloc();
    }
    auto** grown = static_cast<Node**>(platform::HeapAllocZeroed(count * sizeof(Node*)));
    if (grown == nullptr) {
      throw std::bad_alloc();
    }
    for (size_t b = 0; buckets_ != nullptr && b <= mask_; ++b) {
      for (Node* node = buckets_[b]; node != nullptr;) {
        Node* next = node->next;
        Node*& head = grown[node->hash & (count - 1)];
        node->next = head;
        head = node;
        node = next;
      }
    }
    platform::HeapFree(buckets_);
    buckets_ = grown;
    mask_ = count - 1;
  }

  Node** buckets_ = nullptr;
  size_t mask_ = 0;
  size_t size_ = 0;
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
    const uint64_t hash = Hash{}(key);
    const Submap& submap = submaps_[SubmapIndex(hash)];
    platform::SharedLock hold(submap.lock);
    const Node* found = submap.table.Find(key, hash);
    if (found == nullptr) {
      return false;
    }
    read(static_cast<const Value&>(found->value));
    return true;
  }

  bool Contains(const Key& key) const {
    return Find(key, [](const Value&) {});
  }

  // Calls `write(Value&)` under the exclusive lock when `key` is present; returns whether it was.
  template <class Writer>
  bool Modify(const Key& key, Writer&& write) {
    const uint64_t hash = Hash{}(key);
    Submap& submap = submaps_[SubmapIndex(hash)];
    platform::ExclusiveLock hold(submap.lock);
    Node* found = submap.table.Find(key, hash);
    if (found == nullptr) {
      return false;
    }
    write(found->value);
    return true;
  }

  // Builds the value from `args` when `key` is absent; an existing value is left alone. Returns
  // whether it inserted.
  template <class... Args>
  bool Emplace(const Key& key, Args&&... args) {
    const uint64_t hash = Hash{}(key);
    Submap& submap = submaps_[SubmapIndex(hash)];
    platform::ExclusiveLock hold(submap.lock);
    return submap.table.TryEmplace(key, hash, std::forward<Args>(args)...).second;
  }

  // Calls `write(Value&, bool inserted)` under the exclusive lock on the value of `key`,
  // default-constructing it first when absent.
  template <class Writer>
  void Upsert(const Key& key, Writer&& write) {
    const uint64_t hash = Hash{}(key);
    Submap& submap = submaps_[SubmapIndex(hash)];
    platform::ExclusiveLock hold(submap.lock);
    auto [node, inserted] = submap.table.TryEmplace(key, hash);
    write(node->value, inserted);
  }

  // Removes `key`, first calling `last_look(Value&)` on its value under the exclusive lock.
  // Returns whether it was present.
  template <class Visitor>
  bool Erase(const Key& key, Visitor&& last_look) {
    const uint64_t hash = Hash{}(key);
    Submap& submap = submaps_[SubmapIndex(hash)];
    platform::ExclusiveLock hold(submap.lock);
    Node* found = submap.table.Find(key, hash);
    if (found == nullptr) {
      return false;
    }
    last_look(found->value);
    submap.table.Erase(found);
    return true;
  }

  bool Erase(const Key& key) {
    return Erase(key, [](Value&) {});
  }

  // Calls `write(Value&)` under the exclusive lock when `key` is present, and removes the entry
  // when it returns false. Returns whether the key was present.
  template <class Writer>
  bool ModifyOrErase(const Key& key, Writer&& write) {
    const uint64_t hash = Hash{}(key);
    Submap& submap = submaps_[SubmapIndex(hash)];
    platform::ExclusiveLock hold(submap.lock);
    Node* found = submap.table.Find(key, hash);
    if (found == nullptr) {
      return false;
    }
    if (!write(found->value)) {
      submap.table.Erase(found);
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
      removed += submap.table.EraseIf(remove);
    }
    return removed;
  }

  // Calls `visit(const Key&, const Value&)` for every entry, one submap at a time under its
  // shared lock. Entries changed concurrently in other submaps may or may not be seen.
  template <class Visitor>
  void ForEach(Visitor&& visit) const {
    for (const Submap& submap : submaps_) {
      platform::SharedLock hold(submap.lock);
      submap.table.ForEach(visit);
    }
  }

  size_t Size() const {
    size_t total = 0;
    for (const Submap& submap : submaps_) {
      platform::SharedLock hold(submap.lock);
      total += submap.table.Size();
    }
    return total;
  }

 private:
  using Table = ChainedTable<Key, Value, KeyEqual>;
  using Node = typename Table::Node;

  // No over-alignment: shared blocks come from the process heap, which guarantees 16 bytes.
  // Where the heap gives whole cache lines (the posix heap does for blocks of a map's size),
  // each submap has a line of its own; the Windows heap's 16 bytes put most submaps across two
  // lines, which the shared layout fixes.
  struct Submap {
    mutable platform::RwLock lock;
    Table table;
    // A slim lock, the table and room to spare: 64 bytes, so that a map fills 1024 bytes of a
    // shared block.
    unsigned char reserved[64 - sizeof(platform::RwLock) - sizeof(Table)] = {};
  };
  static_assert(sizeof(Submap) == 64);

  std::array<Submap, kSubmapCount> submaps_;
};

}  // namespace luxara::utils
