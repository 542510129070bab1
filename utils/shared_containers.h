// Containers for records that live in a cross-add-on shared block. Any copy of the add-on may
// free what another copy allocated, so their memory comes from the process heap, never from one
// module's own allocator.
#pragma once

#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/binding.h"
#include "platform/platform.h"
#include "utils/sharded_map.h"

namespace luxara::utils {

template <class T>
using SharedVector = std::vector<T, ProcessHeapAllocator<T>>;

template <class T, class Hash = std::hash<T>>
using SharedSet = std::unordered_set<T, Hash, std::equal_to<T>, ProcessHeapAllocator<T>>;

template <class Key, class Value, class Hash = std::hash<Key>>
using SharedHashMap = std::unordered_map<Key, Value, Hash, std::equal_to<Key>,
                                         ProcessHeapAllocator<std::pair<const Key, Value>>>;

// A list of plain function pointers in a shared block, which any thread reads on the hot paths
// while an attaching or detaching copy of the add-on changes it. Its three words are those of a
// std::vector (first, last, end of storage), but its storage, once made, never moves and is never
// freed while the list lives: a function is added in a free (null) place or after the last
// entry, and removed by writing null there, each one atomic store; a reader walks [first, last)
// with atomic loads and skips the nulls. So a reader takes no lock and never holds memory that
// another thread frees. Changes come one at a time (the loader serialises attach and detach).
template <class Function>
class SubscriberList {
 public:
  // Entries ever in use at once; a subscription beyond them is refused.
  static constexpr size_t kCapacity = 64;

  SubscriberList() = default;
  SubscriberList(const SubscriberList&) = delete;
  SubscriberList& operator=(const SubscriberList&) = delete;
  ~SubscriberList() { platform::HeapFree(first_); }

  // Calls `visit(function)` for every function in the list.
  template <class Visit>
  void ForEach(Visit&& visit) const {
    Function* last = __atomic_load_n(&last_, __ATOMIC_ACQUIRE);
    // The storage was in place before `last` was first published.
    Function* first = __atomic_load_n(&first_, __ATOMIC_RELAXED);
    for (Function* at = first; at != last; ++at) {
      if (Function function = __atomic_load_n(at, __ATOMIC_RELAXED)) {
        visit(function);
      }
    }
  }

  size_t Size() const {
    size_t size = 0;
    ForEach([&](Function) { ++size; });
    return size;
  }

  // Adds `function` unless the list holds it already; false when the list is full or no memory.
  bool Add(Function function) {
    Function* free_place = nullptr;
    for (Function* at = first_; at != last_; ++at) {
      if (*at == function) {
        return true;
      }
      if (*at == nullptr && free_place == nullptr) {
        free_place = at;
      }
    }
    if (free_place != nullptr) {
      __atomic_store_n(free_place, function, __ATOMIC_RELEASE);
      return true;
    }
    if (first_ == nullptr && !MakeStorage()) {
      return false;
    }
    if (last_ == end_) {
      return false;
    }
    __atomic_store_n(last_, function, __ATOMIC_RELAXED);
    __atomic_store_n(&last_, last_ + 1, __ATOMIC_RELEASE);
    return true;
  }

  // Removes every copy of `function`.
  void Remove(Function function) {
    for (Function* at = first_; at != last_; ++at) {
      if (*at == function) {
        __atomic_store_n(at, Function{nullptr}, __ATOMIC_RELAXED);
      }
    }
  }

 private:
  bool MakeStorage() {
    auto* storage = static_cast<Function*>(platform::HeapAllocZeroed(kCapacity * sizeof(Function)));
    if (storage == nullptr) {
      return false;
    }
    __atomic_store_n(&first_, storage, __ATOMIC_RELAXED);
    end_ = storage + kCapacity;
    // Published with the first entry's release of `last`.
    __atomic_store_n(&last_, storage, __ATOMIC_RELEASE);
    return true;
  }

  Function* first_ = nullptr;
  Function* last_ = nullptr;
  Function* end_ = nullptr;
};

template <class Function, class... Args>
void CallEach(const SubscriberList<Function>& list, Args&&... args) {
  list.ForEach([&](Function function) { function(args...); });
}

template <class Function>
void AddUnique(SubscriberList<Function>& list, Function function) {
  if (!list.Add(function)) {
    host::LogMessage(host::kLogError, "A subscriber list of a shared block is full");
  }
}

template <class Function>
void RemoveAll(SubscriberList<Function>& list, Function function) {
  list.Remove(function);
}

// Calls every non-null function of `list` with `args`.
template <class List, class... Args>
void CallEach(const List& list, Args&&... args) {
  for (auto function : list) {
    if (function != nullptr) {
      function(args...);
    }
  }
}

// Adds `function` unless the list holds it already.
template <class List, class Function>
void AddUnique(List& list, Function function) {
  for (auto present : list) {
    if (present == function) {
      return;
    }
  }
  list.push_back(function);
}

// Removes every copy of `function`.
template <class List, class Function>
void RemoveAll(List& list, Function function) {
  std::erase(list, function);
}

}  // namespace luxara::utils
