// Where report files go and what they are called. Every report lands in one folder ("LogPath", or
// Logs under the user's application-data folder); its name comes from "LogFileName" (a plain name, or
// "[Extra:n:Value]" for the text the operator gave the n-th extra field) or from the start time. A
// name that comes from outside is made file-name safe first, so a report never lands outside the
// folder, and a name that is taken gets a number: report.xml, report(1).xml, report(2).xml.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reports/report_folder.h"
#include "reports/report_subject.h"

namespace reports {

// The most characters a report's base name keeps: with a number, the extension and the temporary name
// a writer may put around it, the file name stays within 255 bytes even where names are stored in
// UTF-8 (three bytes a character at most).
inline constexpr std::size_t kMaxReportNameChars = 64;

// The base name a report of `subject` started at `startTime` gets, made file-name safe, without folder
// and extension.
std::wstring ReportBaseName(const ReportSubject& subject, std::int64_t startTime);

// The report folder, the base name and ".xml", numbered when a file of that name exists.
std::wstring MakeReportPath(const ReportSubject& subject, std::int64_t startTime);

// `path` when nothing exists there, else the first of path(1), path(2), ... (the number before the
// extension) at which nothing exists.
std::wstring MakeUniquePath(const std::wstring& path);

// The numbered variant n of a path: "C:\r\report.xml" and 2 give "C:\r\report(2).xml"; 0 gives the
// path itself.
std::wstring NumberedPath(const std::wstring& path, unsigned n);

// `name` as one safe file name: path separators, characters Windows forbids in names and control
// characters become "_", trailing dots and blanks are dropped, a reserved device name (CON, NUL, COM1,
// ...) gets a leading "_", and at most kMaxReportNameChars characters are kept. Empty when nothing
// usable is left (".." for example).
std::wstring MakeSafeFileName(std::wstring_view name);

// The folder of a path, with its trailing backslash.
std::wstring FolderOfPath(const std::wstring& path);

// True for the names that belong to the combined file: "all.xml" and "all(n).xml", any case.
bool IsCombinedFileName(std::wstring_view fileName);
// `path` unchanged, or, when its file name belongs to the combined file, with "_" before that name (as
// a device name gets one): a report is never appended to itself nor taken for the combined file.
std::wstring AvoidCombinedFileName(const std::wstring& path);

// `path` in the form the file functions take at any length: a path that does not fit MAX_PATH becomes
// "\\?\C:\..." (or "\\?\UNC\server\share\..."), made full first; a shorter one is unchanged.
std::wstring ExtendedLengthPath(const std::wstring& path);

}  // namespace reports
