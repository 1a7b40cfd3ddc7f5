// The program's entry point and its one application object.
#include <windows.h>

#include "app/perimo_app.h"
#include "app/single_instance.h"

CTVRPerimoApp theApp;

namespace {

// Libraries the program loads by name (the engine, the language library, the report component's
// helpers) must never come from the current directory: only the program's folder, System32 and the
// folders the installation registered. SetDefaultDllDirectories exists from Windows 7 with KB2533623
// on; where it is missing, taking the current directory out of the search order is the next best.
void UseSafeLibrarySearch() {
  ::SetDllDirectoryW(L"");
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  auto setDefault =
      kernel ? reinterpret_cast<SetDefaultDllDirectoriesFn>(::GetProcAddress(kernel, "SetDefaultDllDirectories"))
             : nullptr;
  if (setDefault) setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  UseSafeLibrarySearch();
  // Two copies would share the report folder and the combined report file: a second start hands over
  // to the first and ends.
  SingleInstance single(SingleInstance::kProgramName);
  if (!single.IsFirst()) {
    single.BringFirstToFront();
    return 0;
  }
  theApp.bringToFrontMessage = single.BringToFrontMessage();
  return framework::RunApplication(instance);
}
