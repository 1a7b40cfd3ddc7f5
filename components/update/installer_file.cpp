#include "components/update/installer_file.h"

#include <bcrypt.h>
#include <shellapi.h>

#include <cstdio>
#include <vector>

#include "components/update/crypto.h"

namespace tvrupdate {
namespace {

// winerror.h of Windows SDKs since Vista; MinGW's headers lack it.
constexpr DWORD kElevationRequired = 740;  // ERROR_ELEVATION_REQUIRED

// "perimo-update-" and 16 random hexadecimal digits: a folder nobody can have prepared.
std::wstring randomFolderName() {
  unsigned char random[8] = {};
  ::BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  wchar_t text[40];
  std::swprintf(text, 40, L"perimo-update-%02x%02x%02x%02x%02x%02x%02x%02x", random[0], random[1], random[2], random[3],
                random[4], random[5], random[6], random[7]);
  return text;
}

}  // namespace

InstallerFile::~InstallerFile() {
  writing_.reset();
  verified_.reset();
  if (started_ || folder_.empty()) return;
  if (!path_.empty()) ::DeleteFileW(path_.c_str());
  ::RemoveDirectoryW(folder_.c_str());
}

bool InstallerFile::Create(const std::wstring& fileName, DWORD& error) {
  wchar_t temp[MAX_PATH + 1] = {};
  DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) {
    error = length == 0 ? ::GetLastError() : ERROR_BUFFER_OVERFLOW;
    return false;
  }
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::wstring folder = std::wstring(temp) + randomFolderName();
    if (::CreateDirectoryW(folder.c_str(), nullptr)) {
      folder_ = folder;
      break;
    }
    error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS) return false;
  }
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
  writing_.reset();
  // From here on nobody can write, rename or delete the file until the handle is closed; whatever was
  // done to it before is caught by reading it back through this very handle.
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
