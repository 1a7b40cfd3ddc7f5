// The program's entry point and its one application object.
#include <windows.h>

#include "app/perimo_app.h"
#include "framework/library_search.h"
#include "app/single_instance.h"

CTVRPerimoApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  framework::UseSafeLibrarySearch();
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
