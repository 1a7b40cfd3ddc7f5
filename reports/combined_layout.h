// Reads a combined file as XML to find where the next report can go without losing one: the end of
// its last complete report (whatever its indentation, line ends or blank lines), the end of the root's
// start tag, and whether the root is closed. The reading is a small well-formedness scan (tags,
// attributes, comments, CDATA, processing instructions, nesting), enough to tell one of our files,
// however edited or cut off, from anything else.
#pragma once

#include <windows.h>

#include <cstdint>

namespace reports {

enum class CombinedLayoutKind {
  Ours,           // a "reports" root, possibly cut off at the end
  CutBeforeRoot,  // the file ends before its root's start tag is complete (the writer decides)
  Foreign,        // anything else (another root, text outside the root, a syntax error): kept untouched
  Unreadable,     // the file could not be read
};

struct CombinedLayout {
  CombinedLayoutKind kind = CombinedLayoutKind::Foreign;
  std::uint64_t rootContentStart = 0;  // just after the root's start tag
  std::uint64_t lastChildEnd = 0;      // just after the end of the root's last complete child; 0: none
  bool rootClosed = false;
};

// Scans the whole file (`size` bytes) from its start.
CombinedLayout ReadCombinedLayout(HANDLE file, std::uint64_t size);

// True when the file starts (after an optional byte-order mark) with a prolog and a "reports" start
// tag; reads only the file's head.
bool StartsWithReportsRoot(HANDLE file, std::uint64_t size);

}  // namespace reports
