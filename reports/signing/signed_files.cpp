/*
 * Reads files whole and replaces them by renaming a finished temporary file over the target, so
 * that the final name does not show half-written content. WriteNewReportPair builds on this: it
 * reserves a numbered name, puts first the signature and then the report in place through
 * WriteFileReplacing, and deletes both when a step fails.
 */
#include "reports/signing/signed_files.h"

#include <atomic>

#include "framework/unique_resource.h"
#include "reports/report_file.h"
#include "reports/report_naming.h"

namespace reports {
namespace {

constexpr unsigned kTemporaryNameAttempts = 1000;

// A new temporary file beside `path`, with a short name of its own.
framework::unique_hfile CreateTemporaryBeside(const std::wstring& path, std::wstring& temporary) {
  static std::atomic<unsigned> counter{0};
  const std::wstring folder = FolderOfPath(path);
  for (unsigned attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    // The process id keeps two programs writing to one folder apart, the atomic counter the
    // threads of one program: process 1234 begins with "~sig1234-1.tmp".
    temporary = folder + L"~sig" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".tmp";
    framework::unique_hfile file(CreateFileW(ExtendedLengthPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr,
                                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    // Only a name already taken, perhaps left by an ended process with the same id, is worth
    // another try. Other errors end the loop at once with an empty handle.
    if (file || GetLastError() != ERROR_FILE_EXISTS) return file;
  }
  return framework::unique_hfile();
}

}  // namespace

bool ReadWholeFile(const std::wstring& path, std::string& bytes) {
  framework::unique_hfile file(CreateFileW(ExtendedLengthPath(path).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  bytes.clear();
  char buffer[65536];
  DWORD read = 0;
  // The end of the file is a successful read of zero bytes. A failed read returns false, and
  // `bytes` may then hold the part read so far.
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) {
    if (read == 0) return true;
    bytes.append(buffer, read);
  }
  return false;
}

DWORD WriteFileReplacing(const std::wstring& path, std::string_view bytes) {
  std::wstring temporary;
  framework::unique_hfile file = CreateTemporaryBeside(path, temporary);
  if (!file) return GetLastError();
  DWORD error = WriteAllAndFlush(file.get(), bytes);
  // The handle was opened without sharing, so it must be closed before the file can be renamed or
  // deleted.
  file.reset();
  if (error == ERROR_SUCCESS && !MoveFileExW(ExtendedLengthPath(temporary).c_str(), ExtendedLengthPath(path).c_str(),
                                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = GetLastError();
  }
  if (error != ERROR_SUCCESS) DeleteFileW(ExtendedLengthPath(temporary).c_str());
  return error;
}

DWORD WriteNewReportPair(const std::wstring& path, std::string_view report, std::string_view signature,
                         std::wstring& written) {
  NewFile reserved = CreateNewNumberedFile(path);
  if (!reserved.handle) return reserved.error;
  reserved.handle.reset();
  const std::wstring signaturePath = SignaturePathOf(reserved.path);
  DWORD error = signature.empty() ? ERROR_SUCCESS : WriteFileReplacing(signaturePath, signature);
  // A signature left by an earlier report of this name must not stand beside this one.
  if (signature.empty()) DeleteFileW(ExtendedLengthPath(signaturePath).c_str());
  // Skipped when the signature could not be written, so the cleanup below also gives up the
  // reserved name.
  if (error == ERROR_SUCCESS) error = WriteFileReplacing(reserved.path, report);
  if (error != ERROR_SUCCESS) {
    if (!signature.empty()) DeleteFileW(ExtendedLengthPath(signaturePath).c_str());
    DeleteFileW(ExtendedLengthPath(reserved.path).c_str());
    return error;
  }
  written = reserved.path;
  return ERROR_SUCCESS;
}

}  // namespace reports
