// A second process that erases a target through the engine DLL beside it, as another copy of the
// program would. Exit code: the engine's result.
//   engine_shred_probe.exe PATH ALGORITHM
#include <windows.h>

#include <cstdlib>
#include <string>

#include "components/engine/TVRVelmorad.h"
#include "framework/unique_resource.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  wchar_t exe[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return 3;
  std::wstring path(exe, length);
  path = path.substr(0, path.find_last_of(L'\\') + 1) + L"TVRVelmorad.dll";
  framework::unique_hmodule engine(LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!engine) return 4;
  auto shred = reinterpret_cast<decltype(&TVRShredTarget)>(GetProcAddress(engine.get(), "TVRShredTarget"));
  if (!shred) return 5;
  return shred(argv[1], 7, _wtoi(argv[2]), nullptr, nullptr, 0, nullptr);
}
