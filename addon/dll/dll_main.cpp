// The system's load and unload notifications, forwarded to the add-on's entry point.
#include "addon/entry.h"

#if defined(_WIN32)

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return luxara::entry::DllMain(instance, reason, reserved) ? TRUE : FALSE;
}

#else

#include "platform/platform.h"

// A shared object cannot refuse its own load, so the outcome of process attach is published for
// the loader: when it reads false it must unload the add-on, which runs process detach, as the
// Windows loader does after a DllMain that returns FALSE.
extern "C" __attribute__((visibility("default"))) bool LuxaraProcessAttachResult = false;

namespace {

__attribute__((constructor)) void OnLoad() {
  const luxara::platform::ModuleHandle instance =
      luxara::platform::ModuleContaining(&LuxaraProcessAttachResult);
  LuxaraProcessAttachResult =
      luxara::entry::DllMain(instance, luxara::entry::kProcessAttach, nullptr);
}

__attribute__((destructor)) void OnUnload() {
  luxara::entry::DllMain(luxara::platform::ModuleContaining(&LuxaraProcessAttachResult),
                         luxara::entry::kProcessDetach, nullptr);
}

}  // namespace

#endif
