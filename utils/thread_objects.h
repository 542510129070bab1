// Per-thread scratch state without a thread_local destructor. The C runtime ties a module with
// thread_local objects that have destructors to every thread that ever used them: glibc then
// keeps the module loaded after it is unloaded, and other runtimes call into it when such a
// thread ends, perhaps after the module is gone. The add-on's handlers run on the game's threads
// and the host may unload it at any time, so its per-thread state is a plain pointer per thread
// to an object that this owner makes on the thread's first use and frees, every thread's at
// once, when the module goes away. The objects of threads that end earlier stay until then.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/platform.h"

namespace luxara::utils {

template <class T>
class ThreadObjects {
 public:
  // This thread's object, through the thread's own `slot`: a thread_local T* = nullptr of the
  // caller's, one per ThreadObjects. Only a thread's first call allocates or locks.
  T& For(T*& slot) {
    if (slot == nullptr) [[unlikely]] {
      slot = Make();
    }
    return *slot;
  }

  // This thread's object, through a thread slot of the platform's that this owner keeps: the
  // form for the hot paths, which on Windows must not pay the runtime's emulated thread_local.
  T& Get() {
    void* object = slot_.Get();
    if (object == nullptr) [[unlikely]] {
      return MakeForThisThread();
    }
    return *static_cast<T*>(object);
  }

  // This thread's object, or null before the thread's first Get: for a path that must make no
  // call, and leaves the first use to a slower one.
  T* Find() const { return static_cast<T*>(slot_.Get()); }

 private:
  // Out of line, so that the callers' common path saves no registers for it.
  [[gnu::noinline]] T& MakeForThisThread() {
    T* made = Make();
    slot_.Set(made);
    return *made;
  }

  // Each thread's object on cache lines of its own: the objects of threads made one after another
  // would otherwise come out of the heap side by side, and a thread writing the end of its own
  // would take the line from another reading the start of its own on every command.
  struct alignas(64) Cell {
    T object;
  };

  T* Make() {
    auto cell = std::make_unique<Cell>();
    T* made = &cell->object;
    const std::lock_guard lock(mutex_);
    objects_.push_back(std::move(cell));
    return made;
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<Cell>> objects_;
  platform::ThreadSlot slot_;
};

}  // namespace luxara::utils
