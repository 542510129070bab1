// The add-on's OS services on Windows: the real system calls behind platform.h.
#include <windows.h>
// <windows.h> first: the headers below rely on its types.
#include <psapi.h>
#include <shellapi.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace luxara::platform {
namespace {

// SHELLEXECUTEINFOA as the 64-bit shell expects it.
static_assert(sizeof(SHELLEXECUTEINFOA) == 112);

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

int EnumerateModules(ModuleHandle* modules, int capacity) {
  if (capacity < 0) {
    return -1;
  }
  DWORD needed = 0;
  const auto bytes = static_cast<DWORD>(static_cast<size_t>(capacity) * sizeof(HMODULE));
  if (!K32EnumProcessModules(GetCurrentProcess(), reinterpret_cast<HMODULE*>(modules), bytes,
                             &needed)) {
    return -1;
  }
  return static_cast<int>(needed / sizeof(HMODULE));
}

void* FindSymbol(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

std::string ModuleFileName(ModuleHandle module) {
  // Long paths can exceed MAX_PATH: grow until the name fits, up to the 32767-character limit.
  std::wstring wide(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(static_cast<HMODULE>(module), wide.data(),
                                            static_cast<DWORD>(wide.size()));
    if (length == 0) {
      return {};
    }
    if (length < wide.size()) {
      wide.resize(length);
      break;
    }
    if (wide.size() >= 32768) {
      return {};
    }
    wide.resize(wide.size() * 2);
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return {};
  }
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), bytes,
                      nullptr, nullptr);
  return utf8;
}

uint32_t ProcessId() {
  return GetCurrentProcessId();
}

// A named mutex is its kernel handle; a mapping keeps its handle and its one view together.
struct NamedMutex {};
struct NamedMapping {
  HANDLE handle;
  uint64_t* view;
};

NamedMutex* OpenNamedMutex(const wchar_t* name) {
  return reinterpret_cast<NamedMutex*>(CreateMutexW(nullptr, FALSE, name));
}

bool LockNamedMutex(NamedMutex* mutex) {
  if (mutex == nullptr) {
    return false;
  }
  // An owner that died holding the mutex leaves nothing half-written that matters here.
  const DWORD result = WaitForSingleObject(reinterpret_cast<HANDLE>(mutex), INFINITE);
  return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
}

void UnlockAndCloseNamedMutex(NamedMutex* mutex) {
  if (mutex == nullptr) {
    return;
  }
  ReleaseMutex(reinterpret_cast<HANDLE>(mutex));
  CloseHandle(reinterpret_cast<HANDLE>(mutex));
}

void CloseNamedMutex(NamedMutex* mutex) {
  if (mutex != nullptr) {
    CloseHandle(reinterpret_cast<HANDLE>(mutex));
  }
}

NamedMapping* OpenNamedMapping(const wchar_t* name) {
  HANDLE handle =
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(uint64_t), name);
  if (handle == nullptr) {
    return nullptr;
  }
  void* view = MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(uint64_t));
  if (view == nullptr) {
    CloseHandle(handle);
    return nullptr;
  }
  auto* mapping = static_cast<NamedMapping*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(NamedMapping)));
  if (mapping == nullptr) {
    UnmapViewOfFile(view);
    CloseHandle(handle);
    return nullptr;
  }
  mapping->handle = handle;
  mapping->view = static_cast<uint64_t*>(view);
  return mapping;
}

uint64_t* MappingSlot(NamedMapping* mapping) {
  return mapping == nullptr ? nullptr : mapping->view;
}

void CloseNamedMapping(NamedMapping* mapping) {
  if (mapping == nullptr) {
    return;
  }
  UnmapViewOfFile(mapping->view);
  CloseHandle(mapping->handle);
  ::HeapFree(GetProcessHeap(), 0, mapping);
}

// The view and handle stay open: they are what keeps the object for the other modules.
void KeepNamedMapping(NamedMapping* mapping) {
  if (mapping != nullptr) {
    ::HeapFree(GetProcessHeap(), 0, mapping);
  }
}

void* HeapAllocZeroed(size_t bytes) {
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes);
}

void HeapFree(void* memory) {
  if (memory != nullptr) {
    ::HeapFree(GetProcessHeap(), 0, memory);
  }
}

namespace {
// Only when the system has no index left: places in the runtime's own thread_local.
constexpr uint32_t kFallbackSlotCount = 32;
thread_local void* fallback_slot_values[kFallbackSlotCount] = {};
std::atomic<uint32_t> next_fallback_slot{0};
}  // namespace

void* FallbackSlotValue(uint32_t index) {
  return fallback_slot_values[index & ~kFallbackSlot];
}

ThreadSlot::ThreadSlot() : index_(TlsAlloc()) {
  if (index_ == TLS_OUT_OF_INDEXES) {
    const uint32_t place = next_fallback_slot.fetch_add(1);
    // The module makes a few slots, all at load: running out of both is its own fault.
    if (place >= kFallbackSlotCount) {
      std::abort();
    }
    index_ = kFallbackSlot | place;
  }
}

ThreadSlot::~ThreadSlot() {
  if ((index_ & kFallbackSlot) == 0) {
    TlsFree(index_);
  }
}

void ThreadSlot::Set(void* value) {
  if ((index_ & kFallbackSlot) != 0) {
    fallback_slot_values[index_ & ~kFallbackSlot] = value;
  } else {
    TlsSetValue(index_, value);
  }
}

size_t HeapBlockSize(const void* memory) {
  const SIZE_T bytes = HeapSize(GetProcessHeap(), 0, memory);
  return bytes == static_cast<SIZE_T>(-1) ? 0 : bytes;
}

bool ReadRegistryDword(const wchar_t* key, const wchar_t* value, uint32_t* out) {
  if (key == nullptr || value == nullptr || out == nullptr) {
    return false;
  }
  // The caller presets *out; the system writes it only on success.
  DWORD data = *out;
  DWORD size = sizeof(data);
  if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  *out = data;
  return true;
}

bool OpenUrl(const char* url) {
  // Only web links: anything else handed to the shell could start a program.
  if (url == nullptr || !(StartsWith(url, "http://") || StartsWith(url, "https://"))) {
    return false;
  }
  SHELLEXECUTEINFOA info = {};
  info.cbSize = sizeof(info);
  info.lpVerb = "open";
  info.lpFile = url;
  info.nShow = SW_SHOWNORMAL;
  return ShellExecuteExA(&info) != FALSE;
}

int64_t SteadyNanoseconds() {
  static const LONGLONG frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value.QuadPart;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  // Split the conversion so that the multiplication cannot overflow for long uptimes.
  const LONGLONG seconds = counter.QuadPart / frequency;
  const LONGLONG rest = counter.QuadPart % frequency;
  return seconds * 1000000000LL + rest * 1000000000LL / frequency;
}

RwLock::RwLock() {
  static_assert(sizeof(storage_) >= sizeof(SRWLOCK) && alignof(SRWLOCK) <= 8);
  std::memset(storage_, 0, sizeof storage_);
  InitializeSRWLock(reinterpret_cast<SRWLOCK*>(storage_));
}

RwLock::~RwLock() = default;

void RwLock::LockShared() {
  AcquireSRWLockShared(reinterpret_cast<SRWLOCK*>(storage_));
}
void RwLock::UnlockShared() {
  ReleaseSRWLockShared(reinterpret_cast<SRWLOCK*>(storage_));
}
void RwLock::Lock() {
  AcquireSRWLockExclusive(reinterpret_cast<SRWLOCK*>(storage_));
}
void RwLock::Unlock() {
  ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(storage_));
}

}  // namespace luxara::platform
