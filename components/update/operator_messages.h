// Everything mode 0 tells the operator goes through here: a message box owned by the calling
// thread's active window, or the prompt handler a host installed in its place.
#pragma once

#include <windows.h>

#include <string>

#include "components/update/TVRUpdate.h"

namespace tvrupdate {

void SetPromptHandler(TVRUpdatePromptFn handler, void* context);

// As MessageBoxW; `reason` is the TVRUpdateReason the message explains.
int TellOperator(HWND owner, int reason, const std::wstring& text, const std::wstring& caption, UINT flags);

// The system's text for an error code (WinHTTP's own codes included), without the trailing line break.
std::wstring ErrorText(DWORD error);

}  // namespace tvrupdate
