// The program's entry point and its one application object.
#include <windows.h>

#include "app/perimo_app.h"
#include "framework/library_search.h"

CTVRPerimoApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  framework::UseSafeLibrarySearch();
  return framework::RunApplication(instance);
}
