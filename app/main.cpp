// The program's entry point and its one application object.
#include <windows.h>

#include "app/perimo_app.h"

CTVRPerimoApp theApp;

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return framework::RunApplication(instance); }
