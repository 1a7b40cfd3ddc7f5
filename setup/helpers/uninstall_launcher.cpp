// Uninstall.exe: runs this installation's uninstaller and waits for it, so that whoever started
// Uninstall.exe (an administrator's script, a deployment tool, Apps) gets its result as the exit code:
// 0 removed, 1 cancelled, 2 not removed (Perimo still running, for one).
//
// The uninstaller proper (Uninstall.dat beside this file, written by setup) runs as a copy in a fresh
// temporary folder, with _?= naming this folder, since no program can delete its own file while it
// runs. It removes everything but this program, which is running. Once the installation is gone, a
// second copy of this program waits for this process to end and then removes this file and the folders
// setup made, each only when it is empty.
//
//   Uninstall.exe [/S] [_?=<folder>]                         what administrators and Apps run; with
//                                                            _?= the caller removes this file
//   <copy> --remove-after <process> <file> <outermost folder>  the clean-up, started by the first
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/unique_resource.h"

namespace {

constexpr wchar_t kUninstaller[] = L"Uninstall.dat";
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Perimo";
constexpr int kFailed = 2;

std::wstring ownPath() {
  std::vector<wchar_t> path(32768);
  DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::wstring(path.data(), length);
}

std::wstring parentOf(const std::wstring& path) {
  std::size_t slash = path.find_last_of(L'\\');
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

bool sameFolder(const std::wstring& a, const std::wstring& b) {
  auto trimmed = [](std::wstring text) {
    while (!text.empty() && text.back() == L'\\') text.pop_back();
    return text;
  };
  return ::CompareStringOrdinal(trimmed(a).c_str(), -1, trimmed(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The outermost folder setup made for this installation, as the Apps entry records it; empty when
// setup made none, or when the entry belongs to an installation elsewhere.
std::wstring createdFolderOf(const std::wstring& folder) {
  HKEY opened = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) !=
      ERROR_SUCCESS) {
    return {};
  }
  framework::unique_hkey key(opened);
  auto read = [&](const wchar_t* name) {
    wchar_t value[MAX_PATH * 2] = {};
    DWORD size = sizeof value - sizeof(wchar_t), type = 0;
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
      return std::wstring();
    }
    return std::wstring(value);
  };
  return sameFolder(read(L"InstallLocation"), folder) ? read(L"SetupCreatedFolder") : std::wstring();
}

// A folder of the user's temporary folder for the copies, made fresh.
std::wstring freshTemporaryFolder() {
  wchar_t temp[MAX_PATH + 1] = {};
  DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring folder = std::wstring(temp) + L"perimo-uninstall-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                          std::to_wstring(::GetTickCount64() + attempt);
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

int fail(bool silent, const std::wstring& text) {
  if (!silent) ::MessageBoxW(nullptr, text.c_str(), L"Perimo Uninstall", MB_OK | MB_ICONSTOP);
  return kFailed;
}

// Runs the command line and waits for it; its exit code, or kFailed when it did not start.
int runAndWait(const std::wstring& program, std::wstring commandLine, const std::wstring& folder, bool inherit,
               DWORD& error) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inherit, 0, nullptr, folder.c_str(),
                        &startup, &process)) {
    error = ::GetLastError();
    return -1;
  }
  framework::unique_handle thread(process.hThread), running(process.hProcess);
  ::WaitForSingleObject(running.get(), INFINITE);
  DWORD code = kFailed;
  ::GetExitCodeProcess(running.get(), &code);
  return static_cast<int>(code);
}

int uninstall(const std::vector<std::wstring>& arguments) {
  bool silent = false;
  // With _?= (as a newer setup runs it) the caller removes this file and the folders itself, as with
  // any uninstaller run in place; the folder is always this program's own.
  bool inPlace = false;
  std::wstring passed;
  for (const std::wstring& argument : arguments) {
    if (argument.rfind(L"_?=", 0) == 0) {
      inPlace = true;
      continue;
    }
    if (::CompareStringOrdinal(argument.c_str(), -1, L"/S", -1, TRUE) == CSTR_EQUAL) silent = true;
    passed += (argument.find(L' ') == std::wstring::npos ? argument : quoted(argument)) + L" ";
  }
  const std::wstring self = ownPath();
  const std::wstring folder = parentOf(self);
  const std::wstring uninstaller = folder + L"\\" + kUninstaller;
  if (::GetFileAttributesW(uninstaller.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return fail(silent,
                L"The uninstaller " + uninstaller + L" is missing. Run the setup program again, then uninstall.");
  }
  const std::wstring createdFolder = createdFolderOf(folder);
  const std::wstring temp = freshTemporaryFolder();
  const std::wstring copy = temp + L"\\Uninstall-Perimo.exe";
  if (temp.empty() || !::CopyFileW(uninstaller.c_str(), copy.c_str(), TRUE)) {
    return fail(silent, L"The uninstaller could not be copied to the temporary folder.");
  }
  DWORD error = 0;
  int result = runAndWait(copy, quoted(copy) + L" " + passed + L"_?=" + folder, temp, false, error);
  ::DeleteFileW(copy.c_str());
  if (result < 0) {
    ::RemoveDirectoryW(temp.c_str());
    return fail(silent, L"The uninstaller could not be started (error " + std::to_wstring(error) + L").");
  }
  if (result != 0 || inPlace || ::GetFileAttributesW(uninstaller.c_str()) != INVALID_FILE_ATTRIBUTES) {
    ::RemoveDirectoryW(temp.c_str());
    return result;  // not all was removed (this program stays to be run again), or the caller removes it
  }

  // The installation is gone but for this file: a copy of this program removes it once this process has
  // ended. It gets this process's handle, so it waits for this process and no other.
  const std::wstring cleaner = temp + L"\\Uninstall-cleanup.exe";
  HANDLE own = nullptr;
  if (::CopyFileW(self.c_str(), cleaner.c_str(), TRUE) &&
      ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(), &own, SYNCHRONIZE, TRUE,
                        0)) {
    framework::unique_handle ownHandle(own);
    std::wstring commandLine = quoted(cleaner) + L" --remove-after " +
                               std::to_wstring(reinterpret_cast<std::uintptr_t>(own)) + L" " + quoted(self) + L" " +
                               quoted(createdFolder.empty() ? L"-" : createdFolder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(cleaner.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, temp.c_str(),
                         &startup, &process)) {
      ::CloseHandle(process.hThread);
      ::CloseHandle(process.hProcess);
      return 0;
    }
  }
  // Without the clean-up the file and its folder go at the next restart.
  ::MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  ::MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  ::MoveFileExW(cleaner.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  ::MoveFileExW(temp.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return 0;
}

int removeAfter(const std::wstring& processText, const std::wstring& file, const std::wstring& outermost) {
  framework::unique_handle waited(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(processText))));
  ::WaitForSingleObject(waited.get(), 60000);
  for (int attempt = 0; attempt < 50 && !::DeleteFileW(file.c_str()); ++attempt) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) break;
    ::Sleep(100);  // the ended process's file is released a moment later
  }
  // The folders setup made, from the innermost out, each only when it is empty.
  std::wstring folder = parentOf(file);
  bool inside = outermost != L"-" && folder.size() >= outermost.size() &&
                sameFolder(folder.substr(0, outermost.size()), outermost) &&
                (folder.size() == outermost.size() || folder[outermost.size()] == L'\\');
  if (inside) {
    while (!folder.empty() && ::RemoveDirectoryW(folder.c_str()) && !sameFolder(folder, outermost)) {
      folder = parentOf(folder);
    }
  }
  const std::wstring self = ownPath();
  ::MoveFileExW(self.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  ::MoveFileExW(parentOf(self).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!argv) return kFailed;
  std::vector<std::wstring> arguments(argv + 1, argv + count);
  ::LocalFree(argv);
  try {
    if (arguments.size() == 4 && arguments[0] == L"--remove-after") {
      return removeAfter(arguments[1], arguments[2], arguments[3]);
    }
    return uninstall(arguments);
  } catch (...) {
    return kFailed;
  }
}
