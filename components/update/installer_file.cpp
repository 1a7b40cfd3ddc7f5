#include "components/update/installer_file.h"

#include <shellapi.h>

#include <vector>

#include "components/update/crypto.h"
#include "components/update/download_folder.h"

namespace tvrupdate {
namespace {

// winerror.h of Windows SDKs since Vista; MinGW's headers lack it.
constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

}  // namespace

InstallerFile::~InstallerFile() {
  writing_.reset();
  verified_.reset();
  if (started_ || folder_.empty()) return;
  if (!path_.empty()) ::DeleteFileW(path_.c_str());
  ::RemoveDirectoryW(folder_.c_str());
}

bool InstallerFile::Create(const std::wstring& fileName, DWORD& error) {
  folder_ = CreateDownloadFolder(error);
  if (folder_.empty()) return false;
  path_ = folder_ + L"\\" + fileName;
  writing_.reset(::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!writing_) {
    error = ::GetLastError();
    path_.clear();
    return false;
  }
  return true;
}

bool InstallerFile::Write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD part = static_cast<DWORD>(size > (1u << 20) ? (1u << 20) : size);
    DWORD written = 0;
    if (!writing_ || !::WriteFile(writing_.get(), bytes, part, &written, nullptr) || written != part) {
      writeError_ = writing_ ? ::GetLastError() : ERROR_INVALID_HANDLE;
      if (writeError_ == 0) writeError_ = ERROR_HANDLE_DISK_FULL;  // a short write
      return false;
    }
    bytes += part;
    size -= part;
  }
  return true;
}

VerifyOutcome InstallerFile::Verify(std::uint64_t size, const Sha256Digest& sha256) {
  if (writing_ && !::FlushFileBuffers(writing_.get())) return VerifyOutcome::ReadFailed;
  // The writer cannot be kept to the start: CreateProcess opens the image without write sharing and
  // fails while any handle may write. Nor can a reader without write sharing be opened while the writer
  // is open. So the writer goes, and the reader takes over: from here on nobody can write, rename or
  // delete the file until it is closed; a handle someone opened in between makes this open fail, and
  // whatever was done before is caught by reading the file back through this very handle.
  writing_.reset();
  verified_.reset(::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!verified_) return VerifyOutcome::ReadFailed;
  LARGE_INTEGER length{};
  if (!::GetFileSizeEx(verified_.get(), &length)) return VerifyOutcome::ReadFailed;
  if (static_cast<std::uint64_t>(length.QuadPart) != size) return VerifyOutcome::WrongSize;

  Sha256 hash;
  std::vector<char> buffer(1 << 16);
  std::uint64_t total = 0;
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(verified_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) {
      return VerifyOutcome::ReadFailed;
    }
    if (read == 0) break;
    total += read;
    if (!hash.Update(buffer.data(), read)) return VerifyOutcome::ReadFailed;
  }
  if (total != size) return VerifyOutcome::WrongSize;
  auto digest = hash.Finish();
  if (!digest) return VerifyOutcome::ReadFailed;
  return *digest == sha256 ? VerifyOutcome::Verified : VerifyOutcome::WrongHash;
}

bool InstallerFile::Start(DWORD& error) {
  if (!verified_) {
    error = ERROR_INVALID_HANDLE;
    return false;
  }
  // The command line is the quoted full path and nothing else; CreateProcessW gets the path as the
  // application name as well, so no search of any kind takes place.
  std::wstring commandLine = L"\"" + path_ + L"\"";
  std::vector<wchar_t> writable(commandLine.begin(), commandLine.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (::CreateProcessW(path_.c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                       &process)) {
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    started_ = true;
    return true;
  }
  error = ::GetLastError();
  if (error != kElevationRequired) return false;

  // An installer that needs administrator rights: the system's elevation prompt starts the same file
  // by the same full path (a full path is never searched for).
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof execute;
  execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  execute.hwnd = ::GetActiveWindow();
  execute.lpVerb = L"runas";
  execute.lpFile = path_.c_str();
  execute.lpDirectory = folder_.c_str();
  execute.nShow = SW_SHOWNORMAL;
  if (!::ShellExecuteExW(&execute)) {
    error = ::GetLastError();
    return false;
  }
  if (execute.hProcess) ::CloseHandle(execute.hProcess);
  started_ = true;
  return true;
}

}  // namespace tvrupdate
