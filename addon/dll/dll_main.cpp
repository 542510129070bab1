// The add-on's entry point as its loader calls it. On Windows the system calls DllMain after the
// DLL's static initialisation and, for process detach, before its static destruction. A shared
// object has no such entry point: a load-time constructor would run before the static objects
// of the add-on's other files are built, and an unload-time destructor after they are gone. So
// on Linux DllMain is exported and the host's loader calls it itself at the same moments: after
// dlopen, and before dlclose; an attach that returns false fails the load, and the loader then
// calls process detach and unloads the library, as Windows does.
#include "addon/entry.h"

#if defined(_WIN32)

#include <windows.h>

// The statically linked C++ runtime's pool for exceptions thrown while memory is short: it is
// allocated when the DLL loads and otherwise never freed, some 70 KB per load of a host that
// reloads add-ons.
namespace __gnu_cxx {
void __freeres() noexcept;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  const bool ok = luxara::entry::DllMain(instance, reason, reserved);
  // Nothing throws after the add-on's own detach. When the whole process ends (`reserved` set),
  // the memory goes with it.
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
    __gnu_cxx::__freeres();
  }
  return ok ? TRUE : FALSE;
}

#else

extern "C" __attribute__((visibility("default"))) int DllMain(void* instance, uint32_t reason,
                                                              void* reserved) {
  return luxara::entry::DllMain(instance, reason, reserved) ? 1 : 0;
}

#endif
