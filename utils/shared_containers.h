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

#include "utils/sharded_map.h"

namespace luxara::utils {

template <class T>
using SharedVector = std::vector<T, ProcessHeapAllocator<T>>;

template <class T, class Hash = std::hash<T>>
using SharedSet = std::unordered_set<T, Hash, std::equal_to<T>, ProcessHeapAllocator<T>>;

template <class Key, class Value, class Hash = std::hash<Key>>
using SharedHashMap = std::unordered_map<Key, Value, Hash, std::equal_to<Key>,
                                         ProcessHeapAllocator<std::pair<const Key, Value>>>;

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
