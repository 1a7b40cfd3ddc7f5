// The combined file "all.xml" in the report folder: every text-form report ever written, in one
// document that ends with "</reports>" CR LF. In the usual case a report is added after reading the
// file's head and its last 12 bytes, with one write of the report and the closing line, so the file is
// never rewritten as a whole. The room the file grows by is taken first, so a full disk leaves it as it
// was, and a writer that dies leaves a file that is whole or that the next append repairs. No complete
// report is ever removed:
//  - the tail is not "</reports>" CR LF (a crash, a truncation, an edit, other line ends): the file is
//    read as XML and the report goes after its last complete report, wherever that ends (or after the
//    root's start when there is none), and closes the root there; an unfinished report is dropped;
//  - a file that cannot be read as ours (another root, text outside the root, a syntax error) is kept
//    untouched, and a new one beside it ("all(1).xml", ...) takes the report;
//  - so is a file that is a link, has other names (hard links), lies outside the report folder once
//    links are followed, or cannot be written: the writer tells the operator (`passedOver`).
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
  // The first combined file passed over as unsafe or not writable (the operator is told); empty: none.
  std::wstring passedOver;
};

// Adds one report (UTF-8, from its start line to its "</report>" line with CR LF) to `folder`'s
// combined file. `folder` ends with a backslash.
CombinedAppend AppendToCombinedFile(const std::wstring& folder, std::string_view reportUtf8);

}  // namespace reports
