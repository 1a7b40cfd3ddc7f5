#include "components/report/atomic_file.h"

#include <atomic>
#include <cstdio>

#include "components/report/file_names.h"
#include "framework/unique_resource.h"

namespace report {
namespace {

std::wstring TemporaryNameNextTo(const std::wstring& path) {
  static std::atomic<unsigned> counter{0};
  wchar_t suffix[64];
  swprintf(suffix, 64, L".%lu-%u.tmp", GetCurrentProcessId(), ++counter);
  return std::wstring(FolderOf(path)) + L"\\~" + std::wstring(FileNameOf(path)) + suffix;
}

DWORD WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
}

}  // namespace

std::wstring FullPathOf(const std::wstring& path) {
  if (path.empty()) return {};
  DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return {};
  std::wstring full(needed, L'\0');
  DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return {};
  full.resize(length);
  return full;
}

DWORD WriteFileAtomically(const std::wstring& requestedPath, std::string_view bytes, ExistingFile existing) {
  std::wstring path = FullPathOf(requestedPath);
  if (path.empty() || FileNameOf(path).empty()) return ERROR_INVALID_NAME;

  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Writing "through" a link would put the report somewhere else than the path says.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) return ERROR_ACCESS_DENIED;
    if (existing == ExistingFile::Keep) return ERROR_ALREADY_EXISTS;
  }

  std::wstring temporary = TemporaryNameNextTo(path);
  {
    // CREATE_NEW never opens what is already there, so no link planted at the temporary name is
    // followed either.
    framework::unique_hfile file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return GetLastError();
    DWORD error = WriteAll(file.get(), bytes);
    if (error != ERROR_SUCCESS) {
      file.reset();
      DeleteFileW(temporary.c_str());
      return error;
    }
  }
  DWORD flags = MOVEFILE_WRITE_THROUGH | (existing == ExistingFile::Replace ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(temporary.c_str(), path.c_str(), flags)) {
    DWORD error = GetLastError();
    DeleteFileW(temporary.c_str());
    if (error == ERROR_FILE_EXISTS) error = ERROR_ALREADY_EXISTS;
    return error;
  }
  // Answer success only for a file that is there with every byte.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return GetLastError();
  ULONGLONG size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return size == bytes.size() ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  framework::unique_hfile file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > (1LL << 30)) return false;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr) ||
        read == 0) {
      return false;
    }
    done += read;
  }
  return true;
}

}  // namespace report
