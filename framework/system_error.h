// The one place that turns a Windows error code into the system's own text for it.
#pragma once

#include <windows.h>

#include <string>

namespace framework {

// The system's message for `error` without its trailing line break, or "error N" when it has none.
std::wstring SystemErrorText(DWORD error);

}  // namespace framework
