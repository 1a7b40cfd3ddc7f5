// Writes files whole or not at all: the bytes go to a new temporary file in the same folder, are
// flushed to disk, and the temporary file is then renamed to the target. A reader never sees a
// half-written report, and a failure leaves the old file (if any) untouched. Files that belong
// together (a report and its certificate) are replaced as one: all of them or none.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

namespace report {

enum class ExistingFile { Replace, Keep };

// Answers ERROR_SUCCESS once the file is complete on disk, or the Windows error that stopped it.
// The target must not be a folder, a link or a junction (ERROR_ACCESS_DENIED); with
// ExistingFile::Keep an existing file is left alone (ERROR_ALREADY_EXISTS).
DWORD WriteFileAtomically(const std::wstring& path, std::string_view bytes,
                          ExistingFile existing = ExistingFile::Replace);

struct NewFile {
  std::wstring path;
  std::string_view bytes;
};

// Replaces files that belong together so that afterwards either every one of them is the new one, or
// (with the error that stopped it) every old one is back as it was: each is written whole to a
// temporary file first, the old ones are moved aside, the new ones put in place, and only then are the
// old ones deleted. `stale` names files that must not outlive the old set (a certificate of an earlier
// report when none is written now); they go, or stay, with the others. No target may be a folder, a
// link or a junction (ERROR_ACCESS_DENIED).
DWORD ReplaceFilesTogether(const std::vector<NewFile>& files, const std::vector<std::wstring>& stale = {});

// The absolute form of a path (GetFullPathNameW), or empty when it has none.
std::wstring FullPathOf(const std::wstring& path);

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

}  // namespace report
