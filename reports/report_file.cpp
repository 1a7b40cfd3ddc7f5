#include "reports/report_file.h"

#include "reports/report_naming.h"

namespace reports {
namespace {

constexpr unsigned kMaxNumberedNames = 100000;

bool Taken(const std::wstring& path, DWORD error) {
  if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return true;
  // A folder of that name answers "access denied".
  return error == ERROR_ACCESS_DENIED &&
         GetFileAttributesW(ExtendedLengthPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

NewFile CreateNewNumberedFile(const std::wstring& path) {
  NewFile file;
  const std::wstring reportPath = AvoidCombinedFileName(path);
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    file.path = NumberedPath(reportPath, n);
    file.handle.reset(CreateFileW(ExtendedLengthPath(file.path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.handle) {
      file.error = ERROR_SUCCESS;
      return file;
    }
    file.error = GetLastError();
    if (!Taken(file.path, file.error)) return file;
  }
  return file;
}

DWORD WriteAllAndFlush(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB.
    const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    // Without this a write that makes no progress would loop forever.
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return FlushFileBuffers(file) ? ERROR_SUCCESS : GetLastError();
}

DWORD WriteNewFile(const std::wstring& path, std::string_view bytes, std::wstring& written) {
  NewFile file = CreateNewNumberedFile(path);
  if (!file.handle) return file.error;
  const DWORD error = WriteAllAndFlush(file.handle.get(), bytes);
  file.handle.reset();
  if (error != ERROR_SUCCESS) {
    DeleteFileW(ExtendedLengthPath(file.path).c_str());
    return error;
  }
  written = file.path;
  return ERROR_SUCCESS;
}

}  // namespace reports
