// The few operating-system services the add-on needs, behind plain functions. win32.cpp holds
// the real Windows calls; posix.cpp their Linux equivalents.
// Every function fails soft: a false or null result, never an exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace luxara::platform {

using ModuleHandle = void*;

// Fills `modules` with up to `capacity` handles of the modules loaded in this process, in load
// order, and returns how many the system reported (which may exceed `capacity`), or -1 when the
// enumeration failed.
int EnumerateModules(ModuleHandle* modules, int capacity);

// The address of a symbol that `module` itself exports (not one of its dependencies), or null.
void* FindSymbol(ModuleHandle module, const char* name);

// Full path of the file `module` was loaded from, as UTF-8; empty on failure.
std::string ModuleFileName(ModuleHandle module);

// The current process id.
uint32_t ProcessId();

// A named mutex private to this process's add-ons: every module of the process that opens the
// same name gets the same mutex, and no other process ever sees it. Null on failure.
struct NamedMutex;
NamedMutex* OpenNamedMutex(const wchar_t* name);
// Waits without time-out; an abandoned owner counts as success.
bool LockNamedMutex(NamedMutex* mutex);
void UnlockAndCloseNamedMutex(NamedMutex* mutex);
void CloseNamedMutex(NamedMutex* mutex);

// A named, process-wide 8-byte slot (a pagefile-backed mapping on Windows). Every module of the
// process that opens the same name sees the same slot, possibly through a different view
// address; no other process ever sees it. Null on failure; the slot starts zeroed when first
// created. The object lives while some opening of it is neither closed nor kept.
struct NamedMapping;
NamedMapping* OpenNamedMapping(const wchar_t* name);
uint64_t* MappingSlot(NamedMapping* mapping);
// Unmaps the view and closes this opening; its slot pointer is invalid afterwards.
void CloseNamedMapping(NamedMapping* mapping);
// Keeps this opening's view and handle for the life of the process, so that the object outlives
// the module that opened it, and frees only the bookkeeping of the handle; `mapping` and its slot
// pointer must not be used afterwards.
void KeepNamedMapping(NamedMapping* mapping);

// Zero-filled memory from the process heap, shared by every module of the process and never
// freed by the registry. Null on failure.
void* HeapAllocZeroed(size_t bytes);
void HeapFree(void* memory);
// The size that HeapAllocZeroed was asked for when it returned `memory`. A copy of the add-on
// that finds a block another copy allocated tells by it whether the block has the size it knows.
size_t HeapBlockSize(const void* memory);

// Reads a DWORD value under HKEY_CURRENT_USER\`key`. False when the key or value is missing or
// the value is not a DWORD.
bool ReadRegistryDword(const wchar_t* key, const wchar_t* value, uint32_t* out);

// Opens an http or https link in the user's default handler. False when it was refused or could
// not be handed over.
bool OpenUrl(const char* url);

// Monotonic clock in nanoseconds.
int64_t SteadyNanoseconds();

// A slim reader/writer lock: pointer-sized, zero-initialised, no destruction needed. On Windows
// the system's slim lock; elsewhere one word of state and a count of sleepers, waited on through
// the kernel's futex, so that a lock in a shared block takes the same 8 bytes everywhere.
class RwLock {
 public:
  RwLock();
  ~RwLock();
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  void LockShared();
  void UnlockShared();
  void Lock();
  void Unlock();

 private:
  // An SRWLOCK (one pointer) on Windows; the state word and the sleeper count elsewhere.
  static constexpr size_t kStorageBytes = 8;
  alignas(8) unsigned char storage_[kStorageBytes] = {};
};

// A pointer per thread, for state the hot paths keep per recording thread. On Windows a slot of
// the system's own thread-local storage (TlsAlloc, read with TlsGetValue): the C runtime of the
// MinGW build emulates thread_local through a keyed lookup on every access. Elsewhere a place
// in the compiler's own thread-local storage. Every thread starts with null.
class ThreadSlot {
 public:
  ThreadSlot();
  ~ThreadSlot();
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  void* Get() const;
  void Set(void* value);

 private:
  uint32_t index_;
};

#if defined(_WIN32)
extern "C" __declspec(dllimport) void* __stdcall TlsGetValue(unsigned long index);
// Marks a slot the system had no index left for: it then lives in the runtime's thread_local.
inline constexpr uint32_t kFallbackSlot = 0x80000000u;
void* FallbackSlotValue(uint32_t index);

// The calling thread's environment block (x64: its own address at gs:0x30). The system keeps a
// thread's id and its first thread-local slots there, and its own TlsGetValue and
// GetCurrentThreadId only read them: read in line, a hot path saves two calls through the
// import table on every callback.
inline const unsigned char* ThreadBlock() {
  const unsigned char* block;
  __asm__("movq %%gs:0x30, %0" : "=r"(block));
  return block;
}
// The block's array of the first 64 slots, and the thread's id.
inline constexpr uint32_t kBlockSlotCount = 64;
inline constexpr size_t kBlockSlotsOffset = 0x1480;
inline constexpr size_t kBlockThreadIdOffset = 0x48;

inline void* ThreadSlot::Get() const {
  if (index_ < kBlockSlotCount) [[likely]] {
    return reinterpret_cast<void* const*>(ThreadBlock() + kBlockSlotsOffset)[index_];
  }
  if ((index_ & kFallbackSlot) != 0) [[unlikely]] {
    return FallbackSlotValue(index_);
  }
  return TlsGetValue(index_);
}
#else
// The places of the module's thread slots in each thread.
inline constexpr uint32_t kThreadSlotCount = 32;
inline thread_local void* thread_slot_values[kThreadSlotCount] = {};
inline void* ThreadSlot::Get() const {
  return thread_slot_values[index_];
}
inline void ThreadSlot::Set(void* value) {
  thread_slot_values[index_] = value;
}
#endif

// A number that tells the calling thread from the others running at once, cheap enough for every
// host callback: threads made one after another get numbers that follow each other. On Windows
// the system's thread id (ids go in steps of four); elsewhere a number each thread draws from a
// counter on its first call.
#if defined(_WIN32)
inline uint32_t ThreadNumber() {
  return static_cast<uint32_t>(
      *reinterpret_cast<const uint64_t*>(ThreadBlock() + kBlockThreadIdOffset) >> 2);
}
#else
uint32_t DrawThreadNumber();
// This thread's number, 0 until drawn.
inline thread_local uint32_t thread_number = 0;
inline uint32_t ThreadNumber() {
  if (thread_number == 0) [[unlikely]] {
    thread_number = DrawThreadNumber();
  }
  return thread_number;
}
#endif

// Scoped holders of an RwLock, shared and exclusive.
class SharedLock {
 public:
  explicit SharedLock(RwLock& lock) : lock_(lock) { lock_.LockShared(); }
  ~SharedLock() { lock_.UnlockShared(); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  RwLock& lock_;
};

class ExclusiveLock {
 public:
  explicit ExclusiveLock(RwLock& lock) : lock_(lock) { lock_.Lock(); }
  ~ExclusiveLock() { lock_.Unlock(); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  RwLock& lock_;
};

}  // namespace luxara::platform
