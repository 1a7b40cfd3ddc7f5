#include "platform/shell_folder.h"

#include <shellapi.h>

#include <atomic>

namespace platform {
namespace {

class Win32ShellFolders final : public ShellFolders {
 public:
  DWORD OpenFolder(HWND owner, const std::wstring& folder) override {
    // The folder may come from an administrator's setting: "open" on a program would start it.
    const DWORD attributes = ::GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ERROR_DIRECTORY;
    ::SetLastError(ERROR_SUCCESS);
    const auto result =
        reinterpret_cast<INT_PTR>(::ShellExecuteW(owner, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return ERROR_SUCCESS;
    // The shell's small error numbers are Windows error codes where they overlap (2, 3, 5, 8).
    const DWORD error = ::GetLastError();
    return error != ERROR_SUCCESS ? error : static_cast<DWORD>(result == 0 ? ERROR_OUTOFMEMORY : result);
  }
};

Win32ShellFolders win32Shell;
std::atomic<ShellFolders*> replacement{nullptr};

}  // namespace

ShellFolders& Shell() {
  ShellFolders* shell = replacement.load();
  return shell ? *shell : win32Shell;
}

ShellFolders* SetShellForTesting(ShellFolders* shell) { return replacement.exchange(shell); }

}  // namespace platform
