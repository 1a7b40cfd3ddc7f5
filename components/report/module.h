// The module this code runs in: the component's DLL (set when Windows loads it), or the program that
// links the code directly, as the tests do.
#pragma once

#include <windows.h>

namespace report {

HMODULE ThisModule();
void SetThisModule(HMODULE module);

// Live objects and server locks, for DllCanUnloadNow.
void ObjectCreated();
void ObjectDestroyed();
void LockServer(bool lock);
bool ServerInUse();

}  // namespace report
