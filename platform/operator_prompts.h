// The seam for everything that asks or tells the operator: message boxes and the Save As dialog. The
// program uses the Win32 implementation; tests install a recording fake that answers for the operator.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

class OperatorPrompts {
 public:
  virtual ~OperatorPrompts() = default;

  // As MessageBoxW: flags are the MB_ values, the result the ID of the button pressed.
  virtual int ShowMessage(HWND owner, const std::wstring& text, const std::wstring& caption, UINT flags) = 0;

  // Asks for a file to save to, starting at `proposed`; `filter` is in GetSaveFileNameW's form (pairs
  // separated by NUL characters). False when the operator cancels.
  virtual bool AskSaveAsPath(HWND owner, const std::wstring& proposed, const std::wstring& filter,
                             std::wstring& chosen) = 0;
};

// The process-wide prompts: the Win32 ones unless a test has replaced them.
OperatorPrompts& Prompts();

// Replaces the process-wide prompts (none restores the Win32 ones) and returns the ones replaced. For
// tests only; the caller keeps ownership and must outlive every use.
OperatorPrompts* SetPromptsForTesting(OperatorPrompts* prompts);

}  // namespace platform
