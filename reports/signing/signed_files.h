// Writing the files that carry a signature: whole or not at all, and a signed file never without its
// signature.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace reports {

// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::wstring& path, std::string& bytes);

// Writes `bytes` to a new temporary file in the same folder, flushes it and renames it to `path`,
// replacing a file there: a reader, and a crash, sees the old file or the new one, whole. The system
// error of the step that failed, or ERROR_SUCCESS.
DWORD WriteFileReplacing(const std::wstring& path, std::string_view bytes);

// A report and its detached signature as a new pair: the report at `path` or its first free numbered
// variant (`written`), the signature beside it as `written` + ".p7s". The name is reserved first; the
// signature is put in place before the report, and the report is renamed in whole, so that a crash
// leaves either no report or the signed pair. An empty `signature` writes the report alone (and
// removes a signature of an earlier file of that name).
DWORD WriteNewReportPair(const std::wstring& path, std::string_view report, std::string_view signature,
                         std::wstring& written);

// The name of a report's detached signature.
inline std::wstring SignaturePathOf(const std::wstring& reportPath) { return reportPath + L".p7s"; }

}  // namespace reports
