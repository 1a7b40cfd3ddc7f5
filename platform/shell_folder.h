// The seam for showing a folder in the shell's own window (the settings dialog's report-folder button).
// The program uses the Win32 implementation; tests install a fake that records what was asked.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

class ShellFolders {
 public:
  virtual ~ShellFolders() = default;

  // Opens `folder` with the shell's "open" verb. Only an existing folder is ever handed to the shell,
  // never a file or a command: anything else is refused with ERROR_DIRECTORY or the error that says why
  // it is not there. ERROR_SUCCESS when the shell took it.
  virtual DWORD OpenFolder(HWND owner, const std::wstring& folder) = 0;
};

// The process-wide shell: the Win32 one unless a test has replaced it.
ShellFolders& Shell();

// Replaces the process-wide shell (none restores the Win32 one) and returns the one replaced. For tests
// only; the caller keeps ownership and must outlive every use.
ShellFolders* SetShellForTesting(ShellFolders* shell);

}  // namespace platform
