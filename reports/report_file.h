// Writing a report file: always a new file, never one that exists (another job's report, or any other
// file), and whole or not at all.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "framework/unique_resource.h"

namespace reports {

struct NewFile {
  framework::unique_hfile handle;
  std::wstring path;            // the name it got
  DWORD error = ERROR_SUCCESS;  // why no file was made
};

// Creates a new, empty file at `path`, or at the first numbered variant of it (report(1).xml, ...)
// that is free at that moment; CREATE_NEW, so two writers never get the same file.
NewFile CreateNewNumberedFile(const std::wstring& path);

// Writes every byte at the file's current position and flushes; the system error of the step that
// failed, or ERROR_SUCCESS.
DWORD WriteAllAndFlush(HANDLE file, std::string_view bytes);

// Writes `bytes` into a new file at `path` or its first free numbered variant; `written` is the path
// used. A file that could not be written whole is removed again.
DWORD WriteNewFile(const std::wstring& path, std::string_view bytes, std::wstring& written);

}  // namespace reports
