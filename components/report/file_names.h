// Safe names for the files the component writes.
#pragma once

#include <string>
#include <string_view>

namespace report {

// The proposed path with its folder left exactly as given and its file name made safe: characters
// that Windows does not allow in a file name become '_', trailing dots and spaces go, a device name
// (CON, NUL, COM1, ...) gets a leading '_', an empty name becomes "report", the name is kept within
// 255 characters, and it ends in ".xml".
std::wstring MakeSafeReportFileName(std::wstring_view proposed);

// Folder part of a path (without the final separator), and the file name part.
std::wstring_view FolderOf(std::wstring_view path);
std::wstring_view FileNameOf(std::wstring_view path);

// The path with its extension (from the last '.' of the file name on) replaced by the given one
// (".pdf"), or the extension added when the name has none.
std::wstring WithExtension(std::wstring_view path, std::wstring_view extension);

}  // namespace report
