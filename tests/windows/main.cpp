// The Windows smoke test:
//   luxara_windows_test <path of luxara-starbolt.addon64> [<path of the add-on without DXIL>]
//   luxara_windows_test <path of luxara-starbolt.addon64> --frame
// The second add-on is the same linked with the SPIR-V programs only; the build makes it when the
// add-on itself embeds DXIL. With "--frame" the test only measures a recorded frame.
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
  if (argv == nullptr || argc < 2 || argc > 3) {
    std::fprintf(stderr,
                 "usage: luxara_windows_test <path of luxara-starbolt.addon64> [--frame | <path "
                 "of the add-on without DXIL>]\n");
    return 2;
  }
  const std::wstring addon_path = argv[1];
  const std::wstring without_dxil_path = argc == 3 && !frame ? argv[2] : L"";
  LocalFree(argv);
  if (frame) {
    luxara::windows_test::RunFrameMeasurement(addon_path);
    return 0;
  }

  const std::wstring game_key = L"Software\\Corvane Studios\\Starbolt - Hollow Orbit\\Graphics";
  luxara::windows_test::RunPlatformChecks();
  luxara::windows_test::RunDisplayChecks();
  luxara::windows_test::RunAddonChecks(addon_path, game_key);
  luxara::windows_test::RunReplacementChecks(addon_path, LUXARA_EMBEDS_DXIL != 0);
  if (!without_dxil_path.empty()) {
    luxara::windows_test::RunReplacementChecks(without_dxil_path, false);
  } else if (LUXARA_EMBEDS_DXIL != 0) {
    luxara::windows_test::Check(false, "the add-on without DXIL is given to the test");
  }
  luxara::windows_test::RunMsvcAbiChecks();
  luxara::windows_test::RunSoakChecks(addon_path);
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Corvane Studios");
  return luxara::windows_test::Finish();
}
