// The platform layer's Windows calls, checked against the system directly.
#include <windows.h>
// <windows.h> first: <unknwn.h> relies on its types.
#include <unknwn.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/display.h"
#include "platform/platform.h"
#include "tests/windows/check.h"
#include "tests/windows/checks.h"

namespace luxara::windows_test {
namespace {

// Spells out the full object name independently of the platform code. For process 100 and kind
// Mutex it ends in "100.Mutex.123456789ABCDEF00102030405060708". The longest kind used here,
// ClosedMapping, gives at most 81 characters, which fits the 128 of the buffer.
std::wstring ObjectName(const wchar_t* kind) {
  wchar_t name[128];
  std::swprintf(name, 128,
                L"Local\\Luxara.CrossAddon.%lu.%ls.%08lX%04hX%04hX%02X%02X%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long>(GetCurrentProcessId()), kind, 0x12345678UL,
                static_cast<unsigned short>(0x9ABC), static_cast<unsigned short>(0xDEF0), 1u, 2u,
                3u, 4u, 5u, 6u, 7u, 8u);
  return name;
}

// Takes ownership of the handle and closes it at once. A handle left open would itself keep the
// object alive, and the later checks that it is gone would fail.
bool Exists(HANDLE handle) {
  if (handle == nullptr) {
    return false;
  }
  CloseHandle(handle);
  return true;
}

void CheckModules() {
  HMODULE self = GetModuleHandleW(nullptr);
  std::vector<platform::ModuleHandle> modules(1024);
  const int count = platform::EnumerateModules(modules.data(), 1024);
  Check(count >= 2 && modules[0] == self,
        "EnumerateModules lists this program first among the loaded modules");
  platform::ModuleHandle one = nullptr;
  // The return value is the number of modules loaded, not the number written, so a caller with a
  // small buffer can tell that it was cut short.
  Check(platform::EnumerateModules(&one, 1) == count && one == self,
        "EnumerateModules reports the full count even when the buffer holds one handle");
  // The separate null test matters: if both lookups failed, two nulls would compare equal.
  Check(platform::FindSymbol(self, "ReShadeRegisterAddon") ==
                reinterpret_cast<void*>(GetProcAddress(self, "ReShadeRegisterAddon")) &&
            platform::FindSymbol(self, "ReShadeRegisterAddon") != nullptr,
        "FindSymbol finds this program's own export");
  Check(platform::FindSymbol(self, "NoSuchExport") == nullptr,
        "FindSymbol gives null for a missing export");
  const std::string path = platform::ModuleFileName(self);
  // The length test comes first because size() - 4 would wrap around for a shorter path and substr
  // would throw.
  Check(path.size() > 4 && path.substr(path.size() - 4) == ".exe",
        "ModuleFileName names this program's .exe file (" + path + ")");
  Check(platform::ProcessId() == GetCurrentProcessId(), "ProcessId is the current process id");
}

void CheckNamedMutex() {
  const std::wstring name = ObjectName(L"Mutex");
  platform::NamedMutex* mutex = platform::OpenNamedMutex(name.c_str());
  Check(mutex != nullptr && platform::LockNamedMutex(mutex), "a named mutex is created and locked");
  // This only opens the mutex and does not wait for it, so it works while the lock is held.
  Check(Exists(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str())),
        "the mutex exists under its exact name while open");
  platform::UnlockAndCloseNamedMutex(mutex);
  // The system drops a named object with its last handle. This holds only because the probe above
  // has closed its own.
  Check(!Exists(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str())),
        "closing the only handle removes the mutex");

  // A thread that ends while owning the mutex leaves it abandoned; the next wait still succeeds.
  platform::NamedMutex* held = platform::OpenNamedMutex(name.c_str());
  // A mutex is owned by a thread, not by a handle. Closing the handle without releasing the mutex
  // leaves it owned until the thread ends, while held keeps the object itself alive.
  std::thread owner([&] {
    HANDLE own = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    WaitForSingleObject(own, INFINITE);
    CloseHandle(own);
  });
  // The join has to come before the lock. Otherwise this thread could take the mutex first, and
  // the other would wait for it without end.
  owner.join();
  // The system reports such a wait as WAIT_ABANDONED rather than WAIT_OBJECT_0, yet the caller
  // owns the mutex in both cases.
  Check(platform::LockNamedMutex(held), "waiting on an abandoned mutex counts as success");
  platform::UnlockAndCloseNamedMutex(held);
}

void CheckNamedMapping() {
  const std::wstring name = ObjectName(L"Mapping");
  platform::NamedMapping* first = platform::OpenNamedMapping(name.c_str());
  uint64_t* slot = platform::MappingSlot(first);
  Check(slot != nullptr && *slot == 0, "a new named mapping gives a zeroed 8-byte slot");
  // Everything below reads or writes through the slot, so there is nothing left to check without
  // it.
  if (slot == nullptr) {
    return;
  }
  *slot = 0x0123456789ABCDEFULL;
  platform::NamedMapping* second = platform::OpenNamedMapping(name.c_str());
  uint64_t* again = platform::MappingSlot(second);
  // Different addresses with the same value prove two views of one memory, not one pointer handed
  // out twice.
  Check(again != nullptr && again != slot && *again == 0x0123456789ABCDEFULL,
        "opening the same name again maps the same slot through a second view");
  Check(Exists(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str())),
        "the mapping exists under its exact name");
  Check(platform::OpenNamedMapping(L"Local\\Luxara\\not-a-valid-name") == nullptr,
        "a name the system refuses gives null");
  platform::CloseNamedMapping(second);
  Check(*slot == 0x0123456789ABCDEFULL, "closing one opening leaves the other's view");
  // From here on nothing in this function closes the first opening, so its name stays in use. The
  // check of a closed mapping below therefore needs a name of its own.
  platform::KeepNamedMapping(first);
  Check(Exists(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str())),
        "a kept opening keeps the mapping alive");

  const std::wstring closed = ObjectName(L"ClosedMapping");
  platform::CloseNamedMapping(platform::OpenNamedMapping(closed.c_str()));
  Check(!Exists(OpenFileMappingW(FILE_MAP_READ, FALSE, closed.c_str())),
        "a mapping whose only opening is closed is gone");
}

void CheckHeapAndLock() {
  // Not a multiple of 16, so a block size rounded up to that step would show as 3008.
  constexpr size_t kBytes = 3000;
  auto* memory = static_cast<unsigned char*>(platform::HeapAllocZeroed(kBytes));
  bool zero = memory != nullptr;
  // Testing zero first keeps a failed allocation from being read and ends the loop at the first
  // byte that is not zero.
  for (size_t i = 0; zero && i < kBytes; ++i) {
    zero = memory[i] == 0;
  }
  Check(zero && HeapValidate(GetProcessHeap(), 0, memory),
        "HeapAllocZeroed gives zero-filled memory of the process heap");
  Check(platform::HeapBlockSize(memory) == kBytes,
        "HeapBlockSize gives the size the block was asked with");
  platform::HeapFree(memory);

  platform::ThreadSlot slot;
  int here = 0;
  slot.Set(&here);
  // Starts out non-null, so the check passes only if the other thread really read null from the
  // slot.
  void* seen_by_other = &here;
  std::thread other([&] { seen_by_other = slot.Get(); });
  other.join();
  Check(slot.Get() == &here && seen_by_other == nullptr,
        "a thread slot keeps each thread's own value, null until set");

  // Enough slots that some lie past the first 64, which the thread's block holds itself and
  // which are read from it directly; the later ones go through the system's call.
  std::vector<std::unique_ptr<platform::ThreadSlot>> slots(80);
  // Sized once and not changed afterwards, so the addresses stored in the slots stay valid and
  // differ from each other.
  std::vector<int> values(slots.size());
  // All slots are alive together, since a freed one could have its index given out again. They are
  // read back only after the last is set, so a store that landed in another's place would show.
  for (size_t i = 0; i < slots.size(); ++i) {
    slots[i] = std::make_unique<platform::ThreadSlot>();
    slots[i]->Set(&values[i]);
  }
  bool own_values = true;
  bool other_thread_empty = true;
  std::thread reader([&] {
    for (size_t i = 0; i < slots.size(); ++i) {
      other_thread_empty = other_thread_empty && slots[i]->Get() == nullptr;
    }
  });
  reader.join();
  for (size_t i = 0; i < slots.size(); ++i) {
    own_values = own_values && slots[i]->Get() == &values[i];
  }
  Check(own_values && other_thread_empty,
        "every one of 80 thread slots, in the thread's block or past it, keeps its own value");

  uint32_t other_number = 0;
  DWORD other_id = 0;
  std::thread numbered([&] {
    other_number = platform::ThreadNumber();
    other_id = GetCurrentThreadId();
  });
  numbered.join();
  // Windows thread ids are multiples of four, so the shift loses nothing: id 4660 gives 1165. The
  // two numbers must differ because this thread was alive while the other ran.
  Check(platform::ThreadNumber() == GetCurrentThreadId() >> 2 && other_number == other_id >> 2 &&
            other_number != platform::ThreadNumber(),
        "a thread's number is its system id in steps of one, read from its own block");

  platform::RwLock lock;
  int64_t counter = 0;
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        lock.Lock();
        // A plain read followed by a write, so two writers inside the lock together would lose a
        // step. With none lost, 4 threads of 20000 rounds give 80000.
        counter = counter + 1;
        lock.Unlock();
        // Taking the shared side in between makes the lock change modes while other threads wait
        // to write.
        lock.LockShared();
        lock.UnlockShared();
      }
    });
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  Check(counter == 80000, "the reader/writer lock serialises writers");
}

void CheckClock() {
  const int64_t start = platform::SteadyNanoseconds();
  const ULONGLONG ticks = GetTickCount64();
  Sleep(50);
  const int64_t elapsed_ns = platform::SteadyNanoseconds() - start;
  // The tick count is in milliseconds and moves in coarse steps, hence the wide bounds below. If
  // it advanced by 47 ms, anything between 3.5 ms and 114 ms would pass.
  const auto elapsed_ticks_ns = static_cast<int64_t>(GetTickCount64() - ticks) * 1000000;
  // Only the scale is checked: a wrong counter frequency is off by orders of magnitude.
  Check(elapsed_ns > 0 && elapsed_ns > elapsed_ticks_ns / 2 - 20000000 &&
            elapsed_ns < 2 * elapsed_ticks_ns + 20000000,
        "SteadyNanoseconds advances in nanoseconds (" + std::to_string(elapsed_ns) + " ns)");
}

void CheckRegistry() {
  const std::wstring key =
      L"Software\\Luxara Windows Test\\" + std::to_wstring(GetCurrentProcessId());
  const DWORD seven = 7;
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Number", REG_DWORD, &seven, sizeof seven);
  // The digit and its terminator take 4 bytes, as many as a DWORD, so only a test of the value's
  // type can refuse it.
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Text", REG_SZ, L"7", 2 * sizeof(wchar_t));
  const uint64_t eight_bytes = 7;
  // The low half of this value is 7 as well, so a read cut to 4 bytes would look right. The case
  // below expects a failure instead.
  RegSetKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"Wide", REG_QWORD, &eight_bytes,
                  sizeof eight_bytes);

  // The data field is what the output must hold after the call. For a failing case that is the
  // starting value 0xDEADBEEF, so a failed read must leave the caller's variable alone.
  struct Case {
    const wchar_t* key;
    const wchar_t* value;
    bool found;
    uint32_t data;
    const char* what;
  };
  const Case cases[] = {
      {key.c_str(), L"Number", true, 7, "a DWORD value is read"},
      {key.c_str(), L"number", true, 7, "value names match without regard to case"},
      {key.c_str(), L"Text", false, 0xDEADBEEF, "a text value fails the DWORD read"},
      {key.c_str(), L"Wide", false, 0xDEADBEEF, "a QWORD value fails the DWORD read"},
      {key.c_str(), L"Missing", false, 0xDEADBEEF, "a missing value fails"},
      {L"Software\\Luxara Windows Test\\no such key", L"Number", false, 0xDEADBEEF,
       "a missing key fails"},
  };
  for (const Case& c : cases) {
    uint32_t data = 0xDEADBEEF;
    const bool found = platform::ReadRegistryDword(c.key, c.value, &data);
    Check(found == c.found && data == c.data, std::string("ReadRegistryDword: ") + c.what);
  }
  // Removes the parent key with everything below it, so the user's registry keeps nothing of the
  // test.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Luxara Windows Test");
}

void CheckLinks() {
  // The last entry begins with "http" too, so comparing only those four letters would let it
  // through.
  const char* refused[] = {nullptr,
                           "",
                           "file:///C:/Windows/notepad.exe",
                           "C:\\Windows\\notepad.exe",
                           "ftp://example.invalid/",
                           "httpx://example.invalid/"};
  bool all_refused = true;
  for (const char* url : refused) {
    // Once one link has been accepted, the && skips the calls for the rest.
    all_refused = all_refused && !platform::OpenUrl(url);
  }
  Check(all_refused, "OpenUrl refuses everything but http and https links");
}

// A COM object that is no DXGI swap chain: the query must stop at its first step and hand back
// every reference it took.
class NotASwapchain final : public IUnknown {
 public:
  // Follows the COM rule: success hands out a counted reference, failure a null pointer with
  // E_NOINTERFACE. The count of queries shows how far the caller went.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    ++queries_;
    if (iid == __uuidof(IUnknown)) {
      *out = this;
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Never deletes the object, which lives on the test's stack. The count only serves for
  // comparison.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  ULONG references() const { return references_; }
  int queries() const { return queries_; }

 private:
  // The one reference stands for the test's own hold, so a balanced caller brings the count back
  // to 1.
  ULONG references_ = 1;
  int queries_ = 0;
};

void CheckDisplayQuery() {
  Check(platform::QueryOutputDescription(0).failed_step ==
            platform::OutputQueryStep::kNativeSwapchain,
        "the output query of a null native handle fails at the swap chain step");
  NotASwapchain native;
  const platform::OutputQuery query =
      platform::QueryOutputDescription(reinterpret_cast<uint64_t>(&native));
  // One query means that nothing further was tried after the first refusal.
  Check(query.failed_step == platform::OutputQueryStep::kNativeSwapchain && native.queries() == 1 &&
            native.references() == 1,
        "an object without IDXGISwapChain4 fails at the swap chain step, references balanced");
}

}  // namespace

// Meant to run once per process: the mapping kept by CheckNamedMapping still holds its value
// afterwards, so a second run would not find a zeroed slot under that name.
void RunPlatformChecks() {
  CheckModules();
  CheckNamedMutex();
  CheckNamedMapping();
  CheckHeapAndLock();
  CheckClock();
  CheckRegistry();
  CheckLinks();
  CheckDisplayQuery();
}

}  // namespace luxara::windows_test
