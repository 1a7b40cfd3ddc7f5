// Writes a whole file or nothing: the bytes go to a new temporary file in the same folder, are
// flushed to disk, and the temporary file is then renamed over the target. A reader never sees a
// half-written report, and a failure leaves the old file (if any) untouched.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace report {

enum class ExistingFile { Replace, Keep };

// Answers ERROR_SUCCESS once the file is complete on disk, or the Windows error that stopped it.
// The target must not be a folder, a link or a junction (ERROR_ACCESS_DENIED); with
// ExistingFile::Keep an existing file is left alone (ERROR_ALREADY_EXISTS).
DWORD WriteFileAtomically(const std::wstring& path, std::string_view bytes,
                          ExistingFile existing = ExistingFile::Replace);

// The absolute form of a path (GetFullPathNameW), or empty when it has none.
std::wstring FullPathOf(const std::wstring& path);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

}  // namespace report
