#include "components/report/report_name_lock.h"

#include "components/report/atomic_file.h"
#include "components/report/file_names.h"
#include "components/report/sha256.h"
#include "components/report/text_encoding.h"

namespace report {
namespace {

// The folder as the file system names it (links, short names and drive spellings resolved), or as
// given when it cannot be opened.
std::wstring ResolvedFolder(const std::wstring& folder) {
  framework::unique_hfile handle(CreateFileW(folder.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return folder;
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle.get(), path.data(), static_cast<DWORD>(path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length >= path.size()) {
    path.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle.get(), path.data(), static_cast<DWORD>(path.size()),
                                       FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  }
  if (length == 0 || length >= path.size()) return folder;
  path.resize(length);
  return path;
}

std::wstring UpperCase(const std::wstring& text) {
  std::wstring upper = text;
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.c_str(), static_cast<int>(text.size()), upper.data(),
                static_cast<int>(upper.size()), nullptr, nullptr, 0);
  return upper;
}

}  // namespace

ReportNameLock::~ReportNameLock() {
  if (owned_) ReleaseMutex(mutex_.get());
}

DWORD ReportNameLock::Acquire(const std::wstring& reportPath, DWORD timeoutMs) {
  std::wstring full = FullPathOf(reportPath);
  if (full.empty()) return ERROR_INVALID_NAME;
  std::wstring key = ResolvedFolder(OpenableFolder(FolderOf(full))) + L"\\" + WithExtension(FileNameOf(full), L"");
  // A kernel object name has no room for a long path, and no backslashes after its namespace.
  std::wstring name = L"Local\\TVRReport-save-" + Sha256Hex(ToUtf8(UpperCase(key)));
  mutex_.reset(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex_) return GetLastError();
  switch (WaitForSingleObject(mutex_.get(), timeoutMs)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // a save that ended without releasing it; the files are whole either way
      owned_ = true;
      return ERROR_SUCCESS;
    case WAIT_TIMEOUT:
      return ERROR_TIMEOUT;
    default:
      return GetLastError();
  }
}

}  // namespace report
