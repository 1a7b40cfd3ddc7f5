#include "components/report/file_names.h"

#include <windows.h>

#include <array>

namespace report {
namespace {

constexpr size_t kMaxFileName = 255;
constexpr std::wstring_view kXml = L".xml";

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

size_t LastSeparator(std::wstring_view path) { return path.find_last_of(L"\\/"); }

bool IsForbiddenInName(wchar_t c) {
  return c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                                      static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Windows opens the device, not a file, for these names whatever extension follows: the consoles, and
// the serial and parallel ports numbered 0 to 9 and with the superscript digits 1 to 3.
bool IsDeviceName(std::wstring_view stem) {
  static constexpr std::array<std::wstring_view, 6> kDevices{L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  static constexpr std::wstring_view kPortDigits = L"0123456789\u00b9\u00b2\u00b3";
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  for (std::wstring_view device : kDevices) {
    if (EqualsNoCase(stem, device)) return true;
  }
  if (stem.size() != 4 || kPortDigits.find(stem[3]) == std::wstring_view::npos) return false;
  return EqualsNoCase(stem.substr(0, 3), L"COM") || EqualsNoCase(stem.substr(0, 3), L"LPT");
}

// The longest name the component makes from a report's stem: its last numbered outbox message.
size_t LongestSuffix() { return OutboxMessageName(L"", kMostOutboxCopies).size(); }

}  // namespace

std::wstring_view FolderOf(std::wstring_view path) {
  size_t separator = LastSeparator(path);
  return separator == std::wstring_view::npos ? std::wstring_view() : path.substr(0, separator);
}

std::wstring_view FileNameOf(std::wstring_view path) {
  size_t separator = LastSeparator(path);
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

std::wstring OpenableFolder(std::wstring_view folder) {
  std::wstring path(folder);
  if (path.size() == 2 && path[1] == L':') path += L'\\';
  return path;
}

std::wstring WithExtension(std::wstring_view path, std::wstring_view extension) {
  size_t nameStart = path.size() - FileNameOf(path).size();
  size_t dot = path.find_last_of(L'.');
  std::wstring_view base = (dot == std::wstring_view::npos || dot < nameStart) ? path : path.substr(0, dot);
  return std::wstring(base) + std::wstring(extension);
}

std::wstring OutboxMessageName(std::wstring_view reportStem, int copy) {
  std::wstring name(reportStem);
  if (copy > 1) name += L" (" + std::to_wstring(copy) + L")";
  return name + L".eml";
}

std::wstring MakeSafeReportFileName(std::wstring_view proposed) {
  size_t nameStart = proposed.size() - FileNameOf(proposed).size();
  std::wstring name(proposed.substr(nameStart));
  for (size_t i = 0; i < name.size(); ++i) {
    wchar_t& c = name[i];
    if (IsHighSurrogate(c) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
      ++i;  // a whole pair: one character beyond the basic plane
    } else if (IsForbiddenInName(c) || IsHighSurrogate(c) || IsLowSurrogate(c)) {
      // Half a pair is no character: neither the report nor its mail could carry the name.
      c = L'_';
    }
  }
  if (name.size() >= kXml.size() && EqualsNoCase(std::wstring_view(name).substr(name.size() - kXml.size()), kXml)) {
    name.resize(name.size() - kXml.size());
  }
  // One character of room for the '_' before a device name.
  const size_t longest = kMaxFileName - LongestSuffix() - 1;
  if (name.size() > longest) {
    name.resize(longest);
    // Never cut a surrogate pair in half.
    if (IsHighSurrogate(name.back())) name.pop_back();
  }
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  if (name.empty()) name = L"report";
  std::wstring_view stem = std::wstring_view(name).substr(0, name.find(L'.'));
  if (IsDeviceName(stem)) name.insert(0, 1, L'_');
  return std::wstring(proposed.substr(0, nameStart)) + name + std::wstring(kXml);
}

}  // namespace report
