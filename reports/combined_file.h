// The combined file "all.xml" in the report folder: every text-form report ever written, in one
// document that ends with "</reports>" CR LF. A report is added with one seek and one write (report and
// closing line together, flushed), so the file is never read or rewritten as a whole and a writer that
// dies leaves a file that is whole or that the next append repairs:
//  - the tail is not "</reports>" CR LF (a crash, a truncation, an edit): the report goes after the last
//    complete "</report>" line (or after the root's start when there is none) and closes the root
//    there; the bytes of an unfinished report after that line are dropped;
//  - nothing to append to can be found: the file is kept, and a new one beside it ("all(1).xml", ...)
//    takes the report.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace reports {

inline constexpr wchar_t kCombinedFileName[] = L"all.xml";
// Opening waits for another writer this many times, one second apart.
inline constexpr int kCombinedFileAttempts = 10;
inline constexpr DWORD kCombinedFileRetryMilliseconds = 1000;

enum class CombinedResult {
  Appended,
  Unavailable,  // the file stayed locked (or could not be opened) through every attempt
  Failed,       // opened, but the write failed
};

struct CombinedAppend {
  CombinedResult result = CombinedResult::Failed;
  std::wstring path;  // the combined file that got the report, or the one that could not be used
  DWORD error = ERROR_SUCCESS;
};

// Adds one report (UTF-8, from its start line to its "</report>" line with CR LF) to `folder`'s
// combined file. `folder` ends with a backslash.
CombinedAppend AppendToCombinedFile(const std::wstring& folder, std::string_view reportUtf8);

}  // namespace reports
