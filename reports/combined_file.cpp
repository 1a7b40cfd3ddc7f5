#include "reports/combined_file.h"

#include <string>

#include "framework/trace.h"
#include "framework/unique_resource.h"
#include "platform/clock.h"
#include "reports/report_file.h"
#include "reports/report_naming.h"
#include "reports/text_form.h"

namespace reports {
namespace {

// Beside a damaged file a new one is started; this many are tried before giving up.
constexpr unsigned kMaxCombinedFiles = 100;
constexpr std::size_t kScanChunk = 64 * 1024;

const std::string kHeader = std::string(kXmlDeclarationLine) + kRootStartLine;
const std::string kRootEnd = kRootEndLine;

enum class AppendOutcome { Appended, Unrepairable, Failed };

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

// Where a report can go after the last complete "</report>" line (and the empty line that follows it
// when there is one); npos when the file holds none. Reads from the end backwards, so a file that is
// only damaged at its end costs one chunk.
std::uint64_t AfterLastCompleteReport(HANDLE file, std::uint64_t size) {
  static const std::string kMarker = "\n</report>";
  std::uint64_t end = size;
  std::string chunk;
  while (end > 0) {
    const std::uint64_t start = end > kScanChunk ? end - kScanChunk : 0;
    // Each chunk overlaps the next by a marker and its line end, so no line is split unseen.
    const std::uint64_t readEnd = end + kMarker.size() + 2 > size ? size : end + kMarker.size() + 2;
    if (!ReadAt(file, start, chunk, static_cast<std::size_t>(readEnd - start))) return std::string::npos;
    for (std::size_t at = chunk.rfind(kMarker); at != std::string::npos;) {
      std::size_t lineEnd = at + kMarker.size();
      const bool complete = chunk.compare(lineEnd, 2, "\r\n") == 0 || chunk.compare(lineEnd, 1, "\n") == 0;
      if (complete) {
        lineEnd += chunk[lineEnd] == '\r' ? 2 : 1;
        std::uint64_t position = start + lineEnd;
        std::string blank;
        if (ReadAt(file, position, blank, 2) && blank == "\r\n") position += 2;
        return position;
      }
      // Cut off inside the line: that report is not complete.
      at = at == 0 ? std::string::npos : chunk.rfind(kMarker, at - 1);
    }
    end = start;
  }
  return std::string::npos;
}

// True when the file starts with the declaration and the root's start, or is a beginning of them.
bool StartsWithHeader(HANDLE file, std::uint64_t size) {
  const std::size_t count = size < kHeader.size() ? static_cast<std::size_t>(size) : kHeader.size();
  std::string start;
  return ReadAt(file, 0, start, count) && kHeader.compare(0, count, start) == 0;
}

DWORD WriteAt(HANDLE file, std::uint64_t offset, const std::string& bytes, bool cutRest) {
  if (!SeekTo(file, offset)) return GetLastError();
  DWORD error = WriteAllAndFlush(file, bytes);
  if (error == ERROR_SUCCESS && cutRest && !SetEndOfFile(file)) error = GetLastError();
  return error;
}

AppendOutcome AppendTo(HANDLE file, std::string_view report, DWORD& error) {
  LARGE_INTEGER length{};
  if (!GetFileSizeEx(file, &length)) {
    error = GetLastError();
    return AppendOutcome::Failed;
  }
  const std::uint64_t size = static_cast<std::uint64_t>(length.QuadPart);
  const std::string document = kHeader + std::string(report) + kRootEnd;
  // Every report after the first is followed by an empty line.
  const std::string later = std::string(report) + "\r\n" + kRootEnd;

  if (size == 0) {
    error = WriteAt(file, 0, document, false);
  } else {
    std::string tail;
    if (size >= kRootEnd.size() && ReadAt(file, size - kRootEnd.size(), tail, kRootEnd.size()) && tail == kRootEnd) {
      error = WriteAt(file, size - kRootEnd.size(), later, false);
    } else if (const std::uint64_t anchor = AfterLastCompleteReport(file, size); anchor != std::string::npos) {
      framework::Trace(L"Combined file ends without its closing line; repaired after its last whole report");
      error = WriteAt(file, anchor, later, true);
    } else if (StartsWithHeader(file, size)) {
      framework::Trace(L"Combined file holds no whole report; started again after its header");
      error = WriteAt(file, 0, document, true);
    } else {
      return AppendOutcome::Unrepairable;
    }
  }
  return error == ERROR_SUCCESS ? AppendOutcome::Appended : AppendOutcome::Failed;
}

framework::unique_hfile OpenExclusive(const std::wstring& path, DWORD& error) {
  framework::unique_hfile file;
  for (int attempt = 0; attempt < kCombinedFileAttempts; ++attempt) {
    if (attempt > 0) platform::SystemClock().SleepMilliseconds(kCombinedFileRetryMilliseconds);
    file.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
    if (file) return file;
    error = GetLastError();
  }
  return file;
}

}  // namespace

CombinedAppend AppendToCombinedFile(const std::wstring& folder, std::string_view reportUtf8) {
  CombinedAppend outcome;
  const std::wstring first = folder + kCombinedFileName;
  for (unsigned n = 0; n < kMaxCombinedFiles; ++n) {
    outcome.path = NumberedPath(first, n);
    framework::unique_hfile file = OpenExclusive(outcome.path, outcome.error);
    if (!file) {
      framework::Trace(L"Combined file %ls not opened: error %lu", outcome.path.c_str(), outcome.error);
      outcome.result = CombinedResult::Unavailable;
      return outcome;
    }
    switch (AppendTo(file.get(), reportUtf8, outcome.error)) {
      case AppendOutcome::Appended:
        outcome.result = CombinedResult::Appended;
        outcome.error = ERROR_SUCCESS;
        return outcome;
      case AppendOutcome::Failed:
        framework::Trace(L"Combined file %ls not written: error %lu", outcome.path.c_str(), outcome.error);
        outcome.result = CombinedResult::Failed;
        return outcome;
      case AppendOutcome::Unrepairable:
        framework::Trace(L"Combined file %ls is not one of ours; kept, the report goes to the next",
                         outcome.path.c_str());
        break;
    }
  }
  outcome.result = CombinedResult::Failed;
  return outcome;
}

}  // namespace reports
