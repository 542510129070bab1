// The guards of thread-safe function-local statics (the C++ ABI's __cxa_guard_* functions) for
// the Windows DLL, on a slim reader/writer lock and a condition variable of the system.
//
// The C++ runtime is linked in statically, and its own guards go through MinGW's pthread
// emulation: the first guard a thread takes runs pthread_once, which gives the thread a record of
// the emulation's own holding an event and a duplicate of the thread's handle. The emulation frees
// that record only when the thread exits while the DLL is still loaded, so every load left both
// handles behind on the thread that loads and unloads the add-on (and on any other thread that
// first reached a static). The system's lock and condition variable need no handle and no record.
//
// Defined here, the linker takes these for every reference in the DLL, the runtime's own statics
// included, and never pulls in the runtime's versions.
#include <windows.h>

#include <cstdint>

namespace {

SRWLOCK guard_lock = SRWLOCK_INIT;
CONDITION_VARIABLE guard_done = CONDITION_VARIABLE_INIT;

// The guard is 64 bits: its first byte, read by the compiler's inline check, says the static is
// initialised; its second says some thread is initialising it now.
unsigned char* Bytes(int64_t* guard) {
  return reinterpret_cast<unsigned char*>(guard);
}

}  // namespace

extern "C" int __cxa_guard_acquire(int64_t* guard) {
  unsigned char* bytes = Bytes(guard);
  if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0) {
    return 0;
  }
  AcquireSRWLockExclusive(&guard_lock);
  for (;;) {
    if (__atomic_load_n(&bytes[0], __ATOMIC_ACQUIRE) != 0) {
      ReleaseSRWLockExclusive(&guard_lock);
      return 0;
    }
    if (bytes[1] == 0) {
      bytes[1] = 1;
      ReleaseSRWLockExclusive(&guard_lock);
      return 1;
    }
    // Another thread is running the initialiser: wait for its release or abort.
    SleepConditionVariableSRW(&guard_done, &guard_lock, INFINITE, 0);
  }
}

extern "C" void __cxa_guard_release(int64_t* guard) {
  unsigned char* bytes = Bytes(guard);
  AcquireSRWLockExclusive(&guard_lock);
  bytes[1] = 0;
  __atomic_store_n(&bytes[0], 1, __ATOMIC_RELEASE);
  ReleaseSRWLockExclusive(&guard_lock);
  WakeAllConditionVariable(&guard_done);
}

// The initialiser threw: the next thread to reach the static tries again.
extern "C" void __cxa_guard_abort(int64_t* guard) {
  unsigned char* bytes = Bytes(guard);
  AcquireSRWLockExclusive(&guard_lock);
  bytes[1] = 0;
  ReleaseSRWLockExclusive(&guard_lock);
  WakeAllConditionVariable(&guard_done);
}
