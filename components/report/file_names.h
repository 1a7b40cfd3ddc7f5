// Safe names for the files the component writes.
#pragma once

#include <string>
#include <string_view>

namespace report {

// The outbox keeps up to this many messages of one report, the first under the report's own name,
// the others numbered: "<name> (2).eml" to "<name> (100).eml".
inline constexpr int kMostOutboxCopies = 100;
std::wstring OutboxMessageName(std::wstring_view reportStem, int copy);

// The proposed path with its folder left exactly as given and its file name made safe: characters
// that Windows does not allow in a file name (and halves of surrogate pairs) become '_', trailing dots
// and spaces go, a device name (CON, NUL, COM1, CONIN$, ...) gets a leading '_', an empty name becomes
// "report", and it ends in ".xml". The name is kept short enough that every file made from it fits in
// 255 characters: the report, its ".pdf" twin and the last numbered outbox message.
std::wstring MakeSafeReportFileName(std::wstring_view proposed);

// Folder part of a path (without the final separator), and the file name part.
std::wstring_view FolderOf(std::wstring_view path);
std::wstring_view FileNameOf(std::wstring_view path);
// A folder as CreateFileW must be given it: a drive's root with its backslash ("C:\", not "C:", which
// is the drive's current folder).
std::wstring OpenableFolder(std::wstring_view folder);

// The path with its extension (from the last '.' of the file name on) replaced by the given one
// (".pdf"), or the extension added when the name has none.
std::wstring WithExtension(std::wstring_view path, std::wstring_view extension);

}  // namespace report
