// Linux equivalents of the Windows services the add-on uses. Every loaded copy of the add-on
// carries its own copy of this file (the add-on is loaded RTLD_LOCAL and linked -Bsymbolic), so
// nothing process-wide may live in a static here: what copies must share goes through the OS.
//
// Named objects. Windows keeps named mutexes and mappings alive while a handle is open and
// destroys them with the last handle, so a crashed process leaves nothing behind. Objects in
// /dev/shm would outlive a crash, and a later process reusing the pid (which is part of every
// name) would find the dead process's slot holding a pointer into memory it never had. Instead
// each named object is an anonymous memory file (memfd) whose name is visible only in this
// process's descriptor table: other copies find it by scanning /proc/self/fd, and the kernel
// frees it when the process ends, however it ends. Creation and lookup are serialised by the
// dynamic loader's lock (held during dl_iterate_phdr callbacks), the one lock every module of
// the process already shares, so two copies opening one name at once cannot create it twice.
#include "platform/platform.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <linux/futex.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

extern char** environ;

namespace luxara::platform {
namespace {

// ---- Modules ----------------------------------------------------------------------------------

// A dlsym-able handle for a loaded module, without keeping a reference: like Windows module
// handles, the value identifies the module while it stays loaded. The main program has an empty
// name in the loader's list.
ModuleHandle HandleForLoadedModule(const char* name) {
  void* handle = (name == nullptr || name[0] == '\0') ? dlopen(nullptr, RTLD_LAZY)
                                                      : dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) {
    dlclose(handle);
  }
  return handle;
}

// Collects the names of modules loaded from files: the main program (empty name) and paths.
// The kernel's vDSO, listed under a bare name, has no file and is left out.
int CollectModuleName(dl_phdr_info* info, size_t, void* data) {
  const char* name = info->dlpi_name ? info->dlpi_name : "";
  if (name[0] == '\0' || std::strchr(name, '/') != nullptr) {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
  }
  return 0;
}

// ---- Process-wide serialisation ----------------------------------------------------------------

// Runs `body` while holding the dynamic loader's lock, which glibc holds around every
// dl_iterate_phdr callback and which is recursive.
template <class Body>
void WithLoaderLock(Body&& body) {
  struct Context {
    Body* body;
    bool ran;
  } context{&body, false};
  dl_iterate_phdr(
      [](dl_phdr_info*, size_t, void* data) -> int {
        auto* ctx = static_cast<Context*>(data);
        (*ctx->body)();
        ctx->ran = true;
        return 1;
      },
      &context);
  if (!context.ran) {
    body();
  }
}

// ---- Named objects -----------------------------------------------------------------------------

constexpr size_t kMaxMemfdName = 249;  // memfd_create's limit, without the terminator

bool IsPlainNameCharacter(wchar_t c) {
  return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
         c == L'.' || c == L'_' || c == L'-';
}

// The descriptor-table name of a named object: the kind, this process's id (a forked child
// inherits the parent's descriptors but must not share its objects) and the wide name, with every
// character outside [A-Za-z0-9._-] written as %XXXXXX so that the result is unambiguous. Empty
// when the name does not fit.
std::string ObjectName(const char* kind, const wchar_t* name) {
  if (name == nullptr) {
    return {};
  }
  std::string result = std::string("luxara-") + kind + "." + std::to_string(getpid()) + ".";
  for (const wchar_t* c = name; *c != L'\0'; ++c) {
    if (IsPlainNameCharacter(*c)) {
      result += static_cast<char>(*c);
    } else {
      char escaped[16];
      std::snprintf(escaped, sizeof(escaped), "%%%06X", static_cast<unsigned>(*c) & 0xFFFFFFu);
      result += escaped;
    }
    if (result.size() > kMaxMemfdName) {
      return {};
    }
  }
  return result;
}

constexpr int kNotFound = -1;
constexpr int kUnusable = -2;

bool LinkTargetIs(int directory, const char* entry, const std::string& target) {
  char link[PATH_MAX];
  const ssize_t length = readlinkat(directory, entry, link, sizeof(link));
  return length > 0 && static_cast<size_t>(length) == target.size() &&
         std::memcmp(link, target.data(), target.size()) == 0;
}

// Opens a new descriptor on this process's memory file called `name`: kNotFound when there is
// none, kUnusable when there is one this caller cannot open (creating a second one would split
// the modules between two objects). Reopening through /proc gives this caller its own open file,
// independent of the descriptor the finder saw. Runs under the loader lock.
int ReopenExisting(const std::string& name) {
  const std::string target = "/memfd:" + name + " (deleted)";
  DIR* directory = opendir("/proc/self/fd");
  if (directory == nullptr) {
    return kUnusable;
  }
  int result = kNotFound;
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.' || !LinkTargetIs(dirfd(directory), entry->d_name, target)) {
      continue;
    }
    const std::string path = std::string("/proc/self/fd/") + entry->d_name;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    // The number may have been closed and reused by unrelated code in between: check that the
    // new descriptor still names the object.
    const std::string opened = std::to_string(fd);
    if (fd >= 0 && LinkTargetIs(dirfd(directory), opened.c_str(), target)) {
      result = fd;
    } else {
      if (fd >= 0) {
        close(fd);
      }
      result = kUnusable;
    }
    break;
  }
  closedir(directory);
  return result;
}

// A view of the named memory file of `size` bytes. On creation the file is zero-filled and
// `initialise` runs on the view before any other module can find it. Returns null on failure.
template <class Initialise>
void* MapNamedObject(const std::string& name, size_t size, int* out_fd, Initialise&& initialise) {
  if (name.empty()) {
    return nullptr;
  }
  void* view = nullptr;
  WithLoaderLock([&] {
    bool created = false;
    int fd = ReopenExisting(name);
    if (fd == kUnusable) {
      return;
    }
    if (fd == kNotFound) {
      fd = memfd_create(name.c_str(), MFD_CLOEXEC);
      if (fd < 0) {
        return;
      }
      if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return;
      }
      created = true;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0 || static_cast<size_t>(status.st_size) < size) {
      close(fd);
      return;
    }
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
      close(fd);
      return;
    }
    if (created && !initialise(mapped)) {
      munmap(mapped, size);
      close(fd);
      return;
    }
    view = mapped;
    *out_fd = fd;
  });
  return view;
}

void UnmapNamedObject(void* view, size_t size, int fd) {
  // Under the loader lock, so that a module scanning for this object never reopens a
  // descriptor number that is being closed.
  WithLoaderLock([&] {
    munmap(view, size);
    close(fd);
  });
}

bool InitialiseSharedMutex(void* memory) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) {
    return false;
  }
  // Shared: each module maps the file at its own address, and only shared futexes meet across
  // mappings. Robust: a thread that dies holding the mutex leaves it abandoned, not locked.
  bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutex_init(static_cast<pthread_mutex_t*>(memory), &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return ok;
}

// ---- Links -------------------------------------------------------------------------------------

bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != *prefix) {
      return false;
    }
  }
  return true;
}

// Only web links with something after the scheme go to the desktop's opener: anything else
// (file:, javascript:, an option-looking "-x") could make it run or reveal local things.
bool IsWebLink(const char* url) {
  for (const char* scheme : {"http://", "https://"}) {
    if (StartsWithIgnoringCase(url, scheme) && url[std::strlen(scheme)] != '\0') {
      return true;
    }
  }
  return false;
}

}  // namespace

struct NamedMutex {
  pthread_mutex_t* mutex;
  int fd;
};

struct NamedMapping {
  uint64_t* view;
  int fd;
};

int EnumerateModules(ModuleHandle* modules, int capacity) {
  std::vector<std::string> names;
  // dlopen may not be called from inside the iteration: it takes the lock the iteration holds.
  dl_iterate_phdr(CollectModuleName, &names);
  int count = 0;
  for (const std::string& name : names) {
    ModuleHandle handle = HandleForLoadedModule(name.c_str());
    if (handle == nullptr) {
      continue;  // unloaded since it was listed
    }
    if (count < capacity && modules != nullptr) {
      modules[count] = handle;
    }
    ++count;
  }
  return names.empty() ? -1 : count;
}

void* FindSymbol(ModuleHandle module, const char* name) {
  if (module == nullptr || name == nullptr) {
    return nullptr;
  }
  // dlsym searches the module's dependencies too, and the main program's handle every module in
  // the global scope. A module's own export is one that lies inside that module, as
  // GetProcAddress gives it.
  void* symbol = dlsym(module, name);
  link_map* module_map = nullptr;
  if (symbol == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &module_map) != 0) {
    return nullptr;
  }
  Dl_info info{};
  link_map* symbol_map = nullptr;
  if (dladdr1(symbol, &info, reinterpret_cast<void**>(&symbol_map), RTLD_DL_LINKMAP) == 0) {
    return nullptr;
  }
  return symbol_map == module_map ? symbol : nullptr;
}

std::string ModuleFileName(ModuleHandle module) {
  link_map* map = nullptr;
  if (module == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
    return {};
  }
  const char* path =
      (map->l_name != nullptr && map->l_name[0] != '\0') ? map->l_name : "/proc/self/exe";
  char resolved[PATH_MAX];
  if (realpath(path, resolved) == nullptr) {
    return {};
  }
  return resolved;
}

uint32_t ProcessId() {
  return static_cast<uint32_t>(getpid());
}

NamedMutex* OpenNamedMutex(const wchar_t* name) {
  int fd = -1;
  void* view = MapNamedObject(ObjectName("mutex", name), sizeof(pthread_mutex_t), &fd,
                              InitialiseSharedMutex);
  if (view == nullptr) {
    return nullptr;
  }
  auto* mutex = new (std::nothrow) NamedMutex{static_cast<pthread_mutex_t*>(view), fd};
  if (mutex == nullptr) {
    UnmapNamedObject(view, sizeof(pthread_mutex_t), fd);
  }
  return mutex;
}

bool LockNamedMutex(NamedMutex* mutex) {
  if (mutex == nullptr) {
    return false;
  }
  int result = pthread_mutex_lock(mutex->mutex);
  if (result == EOWNERDEAD) {
    // The previous holder died: take the mutex over, as Windows does for an abandoned one.
    return pthread_mutex_consistent(mutex->mutex) == 0;
  }
  return result == 0;
}

void UnlockAndCloseNamedMutex(NamedMutex* mutex) {
  if (mutex == nullptr) {
    return;
  }
  pthread_mutex_unlock(mutex->mutex);
  CloseNamedMutex(mutex);
}

void CloseNamedMutex(NamedMutex* mutex) {
  if (mutex == nullptr) {
    return;
  }
  UnmapNamedObject(mutex->mutex, sizeof(pthread_mutex_t), mutex->fd);
  delete mutex;
}

NamedMapping* OpenNamedMapping(const wchar_t* name) {
  int fd = -1;
  void* view = MapNamedObject(ObjectName("mapping", name), sizeof(uint64_t), &fd,
                              [](void*) { return true; });
  if (view == nullptr) {
    return nullptr;
  }
  auto* mapping = new (std::nothrow) NamedMapping{static_cast<uint64_t*>(view), fd};
  if (mapping == nullptr) {
    UnmapNamedObject(view, sizeof(uint64_t), fd);
  }
  return mapping;
}

uint64_t* MappingSlot(NamedMapping* mapping) {
  return mapping == nullptr ? nullptr : mapping->view;
}

void CloseNamedMapping(NamedMapping* mapping) {
  if (mapping == nullptr) {
    return;
  }
  UnmapNamedObject(mapping->view, sizeof(uint64_t), mapping->fd);
  delete mapping;
}

// The descriptor stays open: it is what keeps the object and lets other modules find it.
void KeepNamedMapping(NamedMapping* mapping) {
  delete mapping;
}

// The C heap keeps no exact size of a block, so each block carries its own in a header just
// before it: its size, then how far the header reaches back to what the C heap gave. Small
// blocks get a 16-byte header, which keeps the heap's 16-byte alignment; blocks of a shared
// table's size and more start on a cache line, so that the locks of neighbouring submaps do not
// share one.
constexpr size_t kSmallHeader = 16;
constexpr size_t kLineBytes = 64;
constexpr size_t kLineAlignedFrom = 512;

void* HeapAllocZeroed(size_t bytes) {
  const size_t header = bytes >= kLineAlignedFrom ? kLineBytes : kSmallHeader;
  if (bytes > SIZE_MAX - header - kLineBytes) {
    return nullptr;
  }
  unsigned char* base = nullptr;
  if (header == kLineBytes) {
    const size_t total = (bytes + header + kLineBytes - 1) / kLineBytes * kLineBytes;
    base = static_cast<unsigned char*>(std::aligned_alloc(kLineBytes, total));
    if (base != nullptr) {
      std::memset(base, 0, total);
    }
  } else {
    base = static_cast<unsigned char*>(std::calloc(1, bytes + header));
  }
  if (base == nullptr) {
    return nullptr;
  }
  unsigned char* memory = base + header;
  std::memcpy(memory - 16, &bytes, sizeof bytes);
  std::memcpy(memory - 8, &header, sizeof header);
  return memory;
}

void HeapFree(void* memory) {
  if (memory == nullptr) {
    return;
  }
  size_t header = 0;
  std::memcpy(&header, static_cast<unsigned char*>(memory) - 8, sizeof header);
  std::free(static_cast<unsigned char*>(memory) - header);
}

size_t HeapBlockSize(const void* memory) {
  size_t bytes = 0;
  std::memcpy(&bytes, static_cast<const unsigned char*>(memory) - 16, sizeof bytes);
  return bytes;
}

bool OpenUrl(const char* url) {
  if (url == nullptr || !IsWebLink(url)) {
    return false;
  }
  // An argument vector, never a shell: the link reaches the opener as one argument whatever
  // characters it holds.
  char program[] = "xdg-open";
  char* argv[] = {program, const_cast<char*>(url), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) {
    return false;
  }
  // The opener hands the link to the desktop and returns; waiting for it reaps the child.
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int64_t SteadyNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The lock's state word: the writer bit, the bit of a writer waiting (which keeps new readers
// out, so that a stream of readers cannot starve it), and the count of readers.
namespace {

constexpr uint32_t kWriter = 1u << 31;
constexpr uint32_t kWriterWaiting = 1u << 30;
constexpr uint32_t kReaders = kWriterWaiting - 1;
// Tries before a waiter goes to sleep: the sections these locks guard are short.
constexpr int kSpins = 64;

struct LockWords {
  std::atomic<uint32_t> state;
  std::atomic<uint32_t> sleepers;
};
static_assert(sizeof(LockWords) == 8);

LockWords& WordsOf(unsigned char* storage) {
  return *reinterpret_cast<LockWords*>(storage);
}

// Returns once the state is no longer `seen`, or perhaps a little earlier.
void WaitWhile(LockWords& words, uint32_t seen) {
  for (int i = 0; i < kSpins; ++i) {
    if (words.state.load(std::memory_order_relaxed) != seen) {
      return;
    }
    sched_yield();
  }
  words.sleepers.fetch_add(1, std::memory_order_seq_cst);
  // The kernel sleeps only while the word still holds `seen`.
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&words.state), FUTEX_WAIT_PRIVATE, seen, nullptr,
          nullptr, 0);
  words.sleepers.fetch_sub(1, std::memory_order_seq_cst);
}

void WakeSleepers(LockWords& words) {
  if (words.sleepers.load(std::memory_order_seq_cst) != 0) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&words.state), FUTEX_WAKE_PRIVATE, INT_MAX,
            nullptr, nullptr, 0);
  }
}

}  // namespace

namespace {
std::atomic<uint32_t> next_thread_slot{0};
std::atomic<uint32_t> next_thread_number{1};
}  // namespace

uint32_t DrawThreadNumber() {
  const uint32_t number = next_thread_number.fetch_add(1, std::memory_order_relaxed);
  // 0 means not drawn: a count that went round draws 1 again.
  return number != 0 ? number : 1;
}

// The module makes a few slots, all at load: running out is a fault of the module itself.
ThreadSlot::ThreadSlot() : index_(next_thread_slot.fetch_add(1)) {
  if (index_ >= kThreadSlotCount) {
    std::abort();
  }
}
ThreadSlot::~ThreadSlot() = default;

RwLock::RwLock() = default;
RwLock::~RwLock() = default;

void RwLock::LockShared() {
  LockWords& words = WordsOf(storage_);
  for (;;) {
    uint32_t seen = words.state.load(std::memory_order_relaxed);
    if ((seen & (kWriter | kWriterWaiting)) == 0) {
      if (words.state.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
        return;
      }
      continue;
    }
    WaitWhile(words, seen);
  }
}

void RwLock::UnlockShared() {
  LockWords& words = WordsOf(storage_);
  const uint32_t left = words.state.fetch_sub(1, std::memory_order_seq_cst) - 1;
  if ((left & kReaders) == 0 && (left & kWriterWaiting) != 0) {
    WakeSleepers(words);
  }
}

void RwLock::Lock() {
  LockWords& words = WordsOf(storage_);
  for (;;) {
    uint32_t seen = words.state.load(std::memory_order_relaxed);
    if ((seen & (kWriter | kReaders)) == 0) {
      if (words.state.compare_exchange_weak(seen, kWriter, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
        return;
      }
      continue;
    }
    if ((seen & kWriterWaiting) == 0) {
      words.state.compare_exchange_weak(seen, seen | kWriterWaiting, std::memory_order_relaxed,
                                        std::memory_order_relaxed);
      continue;
    }
    WaitWhile(words, seen);
  }
}

void RwLock::Unlock() {
  LockWords& words = WordsOf(storage_);
  words.state.fetch_and(~kWriter, std::memory_order_seq_cst);
  WakeSleepers(words);
}

}  // namespace luxara::platform
