// The Windows smoke test: luxara_windows_test <path of luxara-starbolt.addon64>; with "--frame"
// after the path it only measures a recorded frame.
#include <windows.h>
// <windows.h> first: <shellapi.h> relies on its types.
#include <shellapi.h>

#include <cstdio>
#include <string>

#include "tests/windows/check.h"
#include "tests/windows/checks.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const bool frame = argv != nullptr && argc == 3 && std::wstring(argv[2]) == L"--frame";
  if (argv == nullptr || (argc != 2 && !frame)) {
    std::fprintf(stderr,
                 "usage: luxara_windows_test <path of luxara-starbolt.addon64> [--frame]\n");
    return 2;
  }
  const std::wstring addon_path = argv[1];
  LocalFree(argv);
  if (frame) {
    luxara::windows_test::RunFrameMeasurement(addon_path);
    return 0;
  }

  const std::wstring game_key = L"Software\\Corvane Studios\\Starbolt - Hollow Orbit\\Graphics";
  luxara::windows_test::RunPlatformChecks();
  luxara::windows_test::RunDisplayChecks();
  luxara::windows_test::RunAddonChecks(addon_path, game_key);
  luxara::windows_test::RunMsvcAbiChecks();
  luxara::windows_test::RunSoakChecks(addon_path);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvane Studios");
  return luxara::windows_test::Finish();
}
