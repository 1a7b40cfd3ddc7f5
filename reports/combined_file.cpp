#include "reports/combined_file.h"

#include <string>

#include "framework/trace.h"
#include "framework/unique_resource.h"
#include "platform/clock.h"
#include "reports/combined_layout.h"
#include "reports/report_file.h"
#include "reports/report_naming.h"
#include "reports/text_compare.h"
#include "reports/text_form.h"

namespace reports {
namespace {

// Beside a damaged file a new one is started; this many are tried before giving up.
constexpr unsigned kMaxCombinedFiles = 100;

const std::string kHeader = std::string(kXmlDeclarationLine) + kRootStartLine;
const std::string kRootEnd = kRootEndLine;

enum class AppendOutcome { Appended, NotOurs, Failed };

bool SeekTo(HANDLE file, std::uint64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != FALSE;
}

bool ReadAt(HANDLE file, std::uint64_t offset, std::string& bytes, std::size_t count) {
  bytes.assign(count, '\0');
  if (!SeekTo(file, offset)) return false;
  std::size_t done = 0;
  while (done < count) {
    DWORD read = 0;
    if (!ReadFile(file, bytes.data() + done, static_cast<DWORD>(count - done), &read, nullptr)) return false;
    if (read == 0) break;
    done += read;
  }
  bytes.resize(done);
  return done == count;
}

bool SetSize(HANDLE file, std::uint64_t size) { return SeekTo(file, size) && SetEndOfFile(file); }

// True when the whole file is a beginning of our declaration and root start (a writer died in them).
bool IsHeaderPrefix(HANDLE file, std::uint64_t size) {
  if (size >= kHeader.size()) return false;
  std::string start;
  return ReadAt(file, 0, start, static_cast<std::size_t>(size)) && kHeader.compare(0, start.size(), start) == 0;
}

// Where the next report goes after a complete one that ends at `offset`: past its line end and one
// empty line after it, when they are there; `lineEnd` tells whether the report needs one first.
std::uint64_t PastLineEndAndEmptyLine(HANDLE file, std::uint64_t offset, bool& lineEnd) {
  std::string next;
  lineEnd = false;
  for (int line = 0; line < 2; ++line) {
    ReadAt(file, offset, next, 2);
    if (next.rfind("\r\n", 0) == 0) {
      offset += 2;
    } else if (!next.empty() && next[0] == '\n') {
      offset += 1;
    } else {  // a carriage return whose line feed was cut off is written over
      break;
    }
    lineEnd = true;
  }
  return offset;
}

// Replaces the bytes from `offset` to the end (`size`) with `bytes`, so that the file is well-formed
// after any failure: the room the file needs beyond its end is taken first, with blanks (which may
// follow the root); only when that succeeded is anything overwritten. A full disk therefore leaves the
// file as it was. A write that fails after that puts the closing line back at `offset` (or, at the
// file's start, its old size).
DWORD ReplaceTail(HANDLE file, std::uint64_t size, std::uint64_t offset, const std::string& bytes) {
  const std::uint64_t end = offset + bytes.size();
  if (end > size) {
    DWORD error = SeekTo(file, size) ? WriteAllAndFlush(file, std::string(static_cast<std::size_t>(end - size), ' '))
                                     : GetLastError();
    if (error != ERROR_SUCCESS) {
      if (!SetSize(file, size)) framework::Trace(L"Combined file: its old size not restored (%lu)", GetLastError());
      return error;
    }
  }
  DWORD error = SeekTo(file, offset) ? WriteAllAndFlush(file, bytes) : GetLastError();
  if (error == ERROR_SUCCESS && end < size && !SetSize(file, end)) error = GetLastError();
  if (error != ERROR_SUCCESS && offset > 0) {
    // Within the room the file already has: the root is closed after the reports before `offset`.
    if (!SeekTo(file, offset) || WriteAllAndFlush(file, kRootEnd) != ERROR_SUCCESS ||
        !SetSize(file, offset + kRootEnd.size())) {
      framework::Trace(L"Combined file: closing line not written back (%lu)", GetLastError());
    }
  } else if (error != ERROR_SUCCESS) {
    // A new file (or the beginning of a header) goes back to what it was, not to a file of blanks.
    SetSize(file, size);
  }
  return error;
}

AppendOutcome AppendTo(HANDLE file, std::string_view report, DWORD& error, bool& wasEmpty) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file, &length)) {
    error = GetLastError();
    return AppendOutcome::Failed;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(length.QuadPart);
  wasEmpty = size == 0;
  const std::string document = kHeader + std::string(report) + kRootEnd;
  // Every report after the first is followed by an empty line.
  const std::string later = std::string(report) + "\r\n" + kRootEnd;
  const std::string first = std::string(report) + kRootEnd;

  if (size == 0 || IsHeaderPrefix(file, size)) {
    error = ReplaceTail(file, size, 0, document);
    return error == ERROR_SUCCESS ? AppendOutcome::Appended : AppendOutcome::Failed;
  }
  // The usual case costs one read of the head and one of the tail, whatever the file's size.
  std::string tail;
  if (size >= kRootEnd.size() && ReadAt(file, size - kRootEnd.size(), tail, kRootEnd.size()) && tail == kRootEnd &&
      StartsWithReportsRoot(file, size)) {
    error = ReplaceTail(file, size, size - kRootEnd.size(), later);
    return error == ERROR_SUCCESS ? AppendOutcome::Appended : AppendOutcome::Failed;
  }
  const CombinedLayout layout = ReadCombinedLayout(file, size);
  if (layout.kind == CombinedLayoutKind::Unreadable) {
    error = GetLastError();
    return AppendOutcome::Failed;
  }
  if (layout.kind != CombinedLayoutKind::Ours) return AppendOutcome::NotOurs;
  // After the last complete report (or the root's start when there is none) the root is closed anew;
  // what follows there is an unfinished report, the old closing line or blanks.
  const std::uint64_t anchor = layout.lastChildEnd != 0 ? layout.lastChildEnd : layout.rootContentStart;
  framework::Trace(layout.rootClosed ? L"Combined file ends in another layout; the report goes after its last one"
                                     : L"Combined file was cut off; repaired after its last whole report");
  bool lineEnd = false;
  const std::uint64_t offset = PastLineEndAndEmptyLine(file, anchor, lineEnd);
  error = ReplaceTail(file, size, offset, (lineEnd ? "" : "\r\n") + (layout.lastChildEnd != 0 ? later : first));
  return error == ERROR_SUCCESS ? AppendOutcome::Appended : AppendOutcome::Failed;
}

// Why a combined file is passed over, untouched.
enum class Refusal { None, Link, OtherNames, OutsideFolder, NotWritable };

const wchar_t* RefusalText(Refusal refusal) {
  switch (refusal) {
    case Refusal::Link:
      return L"a link";
    case Refusal::OtherNames:
      return L"a file with other names (hard links)";
    case Refusal::OutsideFolder:
      return L"a file outside the report folder";
    case Refusal::NotWritable:
      return L"not writable";
    case Refusal::None:
      break;
  }
  return L"usable";
}

std::wstring FinalPath(HANDLE handle) {
  // Room for the longest path there is: a short buffer is answered with 0 rather than the size needed
  // by some systems once the path is longer than MAX_PATH.
  std::wstring path(32768, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), 0);
  if (length == 0 || length >= path.size()) return {};
  path.resize(length);
  return path;
}

// The folder's own final path (links resolved), with a trailing backslash; empty when it cannot be had.
std::wstring FinalFolderPath(std::wstring folder) {
  // Opened by its name without the trailing backslash (but a drive's root keeps it).
  while (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
  framework::unique_hfile handle(CreateFileW(ExtendedLengthPath(folder).c_str(), 0,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return {};
  std::wstring path = FinalPath(handle.get());
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path;
}

// A combined file must be a plain file of one name, directly in the report folder: through a link,
// another name or another folder, an append would cut or rewrite someone else's file.
Refusal CheckCombinedFile(HANDLE file, const std::wstring& finalFolder) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return Refusal::OutsideFolder;
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return Refusal::Link;
  if (info.nNumberOfLinks > 1) return Refusal::OtherNames;
  // Windows refuses to write a read-only file even to an administrator; so does the program, everywhere.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) return Refusal::NotWritable;
  const std::wstring finalPath = FinalPath(file);
  if (finalFolder.empty() || finalPath.empty()) {
    // Some systems give no final path beyond MAX_PATH; the checks above still hold.
    framework::Trace(L"Combined file: no final path to compare (%lu)", GetLastError());
    return Refusal::None;
  }
  return EqualsIgnoringCase(FolderOfPath(finalPath), finalFolder) ? Refusal::None : Refusal::OutsideFolder;
}

// Opens the file, or creates it when no name of that path exists. A reparse point is opened itself, not
// followed; CREATE_NEW never follows a link that leads nowhere (it answers "exists"), so no file is
// ever created at a link's target.
framework::unique_hfile OpenOrCreate(const std::wstring& path, DWORD& error) {
  const std::wstring name = ExtendedLengthPath(path);
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  // A file made here may be removed again should not even its beginning fit (see below).
  constexpr DWORD kNewFileAccess = kAccess | DELETE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
  framework::unique_hfile file;
  for (int attempt = 0; attempt < 2; ++attempt) {
    file.reset(CreateFileW(name.c_str(), kAccess, 0, nullptr, OPEN_EXISTING, kFlags, nullptr));
    if (file) return file;
    error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return file;
    file.reset(CreateFileW(name.c_str(), kNewFileAccess, 0, nullptr, CREATE_NEW, kFlags, nullptr));
    if (file) return file;
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return file;
  }
  return file;
}

bool IsLocked(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// Waits for another writer (the exclusive sharing is the lock), up to kCombinedFileAttempts tries.
framework::unique_hfile OpenExclusive(const std::wstring& path, DWORD& error) {
  framework::unique_hfile file;
  for (int attempt = 0; attempt < kCombinedFileAttempts; ++attempt) {
    if (attempt > 0) platform::SystemClock().SleepMilliseconds(kCombinedFileRetryMilliseconds);
    file = OpenOrCreate(path, error);
    if (file || !IsLocked(error)) return file;
  }
  return file;
}

}  // namespace

CombinedAppend AppendToCombinedFile(const std::wstring& folder, std::string_view reportUtf8) {
  CombinedAppend outcome;
  const std::wstring first = folder + kCombinedFileName;
  const std::wstring finalFolder = FinalFolderPath(folder);
  for (unsigned n = 0; n < kMaxCombinedFiles; ++n) {
    outcome.path = NumberedPath(first, n);
    DWORD error = ERROR_SUCCESS;
    framework::unique_hfile file = OpenExclusive(outcome.path, error);
    Refusal refusal = Refusal::None;
    if (file) {
      refusal = CheckCombinedFile(file.get(), finalFolder);
    } else if (error == ERROR_ACCESS_DENIED) {
      refusal = Refusal::NotWritable;
    } else if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
      refusal = Refusal::Link;  // a name that exists and leads nowhere
    }
    if (refusal != Refusal::None) {
      framework::Trace(L"Combined file %ls is %ls; kept, the report goes to the next", outcome.path.c_str(),
                       RefusalText(refusal));
      if (outcome.passedOver.empty()) outcome.passedOver = outcome.path;
      continue;
    }
    if (!file) {
      outcome.error = error;
      framework::Trace(L"Combined file %ls not opened: error %lu", outcome.path.c_str(), outcome.error);
      outcome.result = CombinedResult::Unavailable;
      return outcome;
    }
    bool wasEmpty = false;
    const AppendOutcome appended = AppendTo(file.get(), reportUtf8, outcome.error, wasEmpty);
    if (appended == AppendOutcome::Failed && wasEmpty) {
      // An empty file is no XML document: one made here that the full disk left empty goes, while it
      // is still locked by this writer (a file that was there already is not opened for deleting).
      FILE_DISPOSITION_INFO remove{TRUE};
      SetFileInformationByHandle(file.get(), FileDispositionInfo, &remove, sizeof remove);
    }
    switch (appended) {
      case AppendOutcome::Appended:
        outcome.result = CombinedResult::Appended;
        outcome.error = ERROR_SUCCESS;
        return outcome;
      case AppendOutcome::Failed:
        framework::Trace(L"Combined file %ls not written: error %lu", outcome.path.c_str(), outcome.error);
        outcome.result = CombinedResult::Failed;
        return outcome;
      case AppendOutcome::NotOurs:
        framework::Trace(L"Combined file %ls is not one of ours; kept, the report goes to the next",
                         outcome.path.c_str());
        break;
    }
  }
  outcome.result = CombinedResult::Failed;
  return outcome;
}

}  // namespace reports
