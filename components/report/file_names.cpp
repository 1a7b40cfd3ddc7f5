#include "components/report/file_names.h"

#include <windows.h>

#include <array>

namespace report {
namespace {

constexpr size_t kMaxFileName = 255;
constexpr std::wstring_view kXml = L".xml";

size_t LastSeparator(std::wstring_view path) { return path.find_last_of(L"\\/"); }

bool IsForbiddenInName(wchar_t c) {
  return c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
             CSTR_EQUAL;
}

// Windows opens the device, not a file, for these names whatever extension follows.
bool IsDeviceName(std::wstring_view stem) {
  static constexpr std::array<std::wstring_view, 22> kDevices{
      L"CON",  L"PRN",  L"AUX",  L"NUL",  L"COM1", L"COM2", L"COM3", L"COM4", L"COM5", L"COM6", L"COM7",
      L"COM8", L"COM9", L"LPT1", L"LPT2", L"LPT3", L"LPT4", L"LPT5", L"LPT6", L"LPT7", L"LPT8", L"LPT9"};
  while (!stem.empty() && stem.back() == L' ') stem.remove_suffix(1);
  for (std::wstring_view device : kDevices) {
    if (EqualsNoCase(stem, device)) return true;
  }
  return false;
}

}  // namespace

std::wstring_view FolderOf(std::wstring_view path) {
  size_t separator = LastSeparator(path);
  return separator == std::wstring_view::npos ? std::wstring_view() : path.substr(0, separator);
}

std::wstring_view FileNameOf(std::wstring_view path) {
  size_t separator = LastSeparator(path);
  return separator == std::wstring_view::npos ? path : path.substr(separator + 1);
}

std::wstring WithExtension(std::wstring_view path, std::wstring_view extension) {
  size_t nameStart = path.size() - FileNameOf(path).size();
  size_t dot = path.find_last_of(L'.');
  std::wstring_view base = (dot == std::wstring_view::npos || dot < nameStart) ? path : path.substr(0, dot);
  return std::wstring(base) + std::wstring(extension);
}

std::wstring MakeSafeReportFileName(std::wstring_view proposed) {
  size_t nameStart = proposed.size() - FileNameOf(proposed).size();
  std::wstring name(proposed.substr(nameStart));
  for (wchar_t& c : name) {
    if (IsForbiddenInName(c)) c = L'_';
  }
  if (name.size() >= kXml.size() && EqualsNoCase(std::wstring_view(name).substr(name.size() - kXml.size()), kXml)) {
    name.resize(name.size() - kXml.size());
  }
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  if (name.empty()) name = L"report";
  std::wstring_view stem = std::wstring_view(name).substr(0, name.find(L'.'));
  if (IsDeviceName(stem)) name.insert(0, 1, L'_');
  if (name.size() > kMaxFileName - kXml.size()) {
    name.resize(kMaxFileName - kXml.size());
    // Never cut a surrogate pair in half.
    if (!name.empty() && name.back() >= 0xD800 && name.back() <= 0xDBFF) name.pop_back();
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  }
  return std::wstring(proposed.substr(0, nameStart)) + name + std::wstring(kXml);
}

}  // namespace report
