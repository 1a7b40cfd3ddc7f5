/*
 * Gathers facts about the program file, its libraries, file versions and the system from Windows
 * and the registry, and returns them as text. Library paths are joined from a registered folder
 * and then cleaned of doubled backslashes, while version numbers are cut out of a file's version
 * resource. A failed version lookup shows the operator a message and yields "none". The free
 * functions at the end do the pure text work and need no object.
 */
#include "settings/system_utilities.h"

#include <windows.h>

#include <cwchar>
#include <memory>
#include <new>

#include "framework/service_slot.h"
#include "framework/text_format.h"
#include "settings/capacity_text.h"
#include "platform/operator_prompts.h"
#include "settings/registry.h"

namespace settings {
namespace {

framework::ServiceSlot<SystemUtilities>& Slot() {
  static framework::ServiceSlot<SystemUtilities> slot;
  return slot;
}

// Version messages are plain notes, modal to the thread that asked.
void tellOperator(const std::wstring& text, const std::wstring& caption) {
  platform::Prompts().ShowMessage(nullptr, text, caption, MB_OK | MB_TASKMODAL);
}

OSVERSIONINFOW systemVersion() {
  // The size field must be filled in before the call, as GetVersionExW uses it to tell which
  // structure it was given. Five DWORDs and 128 wide characters make 20 + 256 = 276 bytes.
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;  // 276 bytes
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
  GetVersionExW(&info);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
  return info;
}

}  // namespace

SystemUtilities::~SystemUtilities() { Slot().Forget(this); }

SystemUtilities* GetSystemUtilities() { return Slot().Get(); }

std::wstring SystemUtilities::GetModulePath(bool full) const {
  wchar_t buffer[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // wcsnlen stops at the end of the buffer even if no NUL lies within it.
  std::wstring path(buffer, wcsnlen(buffer, MAX_PATH));
  return full ? path : FolderOf(path);
}

std::wstring SystemUtilities::GetProgramName() const {
  std::wstring path = GetModulePath(true);
  std::wstring name = path.substr(path.rfind(L'\\') + 1);  // npos + 1 is 0: a bare name stays whole
  // Only the last dot starts the extension: "tool.v2.exe" gives "tool.v2".
  std::size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

std::wstring SystemUtilities::GetLibraryFolder(const std::wstring& libraryFileName) const {
  std::wstring folder;
  // The result can be ignored because `folder` starts empty and a failed read leaves it empty.
  ReadRegistryString(folder, kLibraryFoldersKey, libraryFileName, true);
  return folder;
}

std::wstring SystemUtilities::GetLibraryPath(const std::wstring& libraryFileName) const {
  std::wstring path = GetLibraryFolder(libraryFileName);
  // The backslash is added without looking at how the folder ends: "C:\Lib\" and "a.dll" join to
  // "C:\Lib\\a.dll", which the collapse below turns into "C:\Lib\a.dll". With no folder it is left
  // out, so that the bare name does not become a path from the root.
  if (!path.empty()) path += L'\\';
  path += libraryFileName;
  return CollapseDoubledBackslashes(path);
}

std::wstring SystemUtilities::GetFileVersionText(const std::wstring& filePath) const {
  const std::wstring caption = GetProgramName();
  const std::wstring path = filePath.empty() ? GetModulePath(true) : filePath;
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  // A size of 0 is asked for once more. If it stays 0 the code goes on with a one-byte buffer, and
  // the fetch below decides the outcome.
  if (size == 0) size = GetFileVersionInfoSizeW(path.c_str(), &handle);

  // The nothrow form returns null instead of throwing, which lets the operator be told.
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size + 1]);
  if (!buffer) {
    tellOperator(L"Out of Memory trying to get file version.", caption);
    return L"none";
  }
  // The second call runs only if the first one failed.
  if (!GetFileVersionInfoW(path.c_str(), 0, size, buffer.get()) &&
      !GetFileVersionInfoW(path.c_str(), 0, size, buffer.get())) {
    tellOperator(L"Error retrieving version info.\n(" + path + L")", caption);
    return L"none";
  }
  void* block = nullptr;
  UINT length = 0;
  // The query for "\" yields the fixed part of the resource. `block` points into `buffer`, so the
  // buffer must live until the numbers have been read.
  if (!VerQueryValueW(buffer.get(), L"\\", &block, &length)) {
    tellOperator(L"Version information not available.", caption);
    return L"none";
  }
  // Checked before the cast, so that no field is read beyond a block that is too short.
  if (length == 0 || length < sizeof(VS_FIXEDFILEINFO)) {
    tellOperator(L"Version information not available", caption);
    return L"none";
  }
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block);
  return VersionText(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
}

std::wstring SystemUtilities::GetOSVersionText() const {
  OSVERSIONINFOW info = systemVersion();
  return framework::FormatText(L"%lu.%lu.%lu", info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber);
}

// Vista is version 6.0; XP is 5.1 and Server 2003 is 5.2.
bool SystemUtilities::IsVistaOrLater() const { return systemVersion().dwMajorVersion > 5; }

std::wstring SystemUtilities::FormatSizeText(std::int64_t lengthInBytes) const {
  // Without the clamp a length of -1 would turn into 18446744073709551615 bytes.
  return FormatCapacityText(lengthInBytes < 0 ? 0 : static_cast<std::uint64_t>(lengthInBytes));
}

std::wstring FolderOf(const std::wstring& path) {
  // Only backslashes separate folders here; a path written with forward slashes alone gives an
  // empty folder.
  std::size_t lastBackslash = path.rfind(L'\\');
  return lastBackslash == std::wstring::npos ? std::wstring() : path.substr(0, lastBackslash + 1);
}

std::wstring CollapseDoubledBackslashes(const std::wstring& path) {
  std::wstring result;
  result.reserve(path.size());
  std::size_t i = 0;
  // A network path keeps its leading pair: "\\server\share" must not become a path on the current drive.
  if (path.compare(0, 2, L"\\\\") == 0) {
    result = L"\\\\";
    i = 2;
  }
  while (i < path.size()) {
    // One character is copied, then the index moves past its twin if both are backslashes, so a
    // run of four after the start becomes two.
    result += path[i];
    i += (path[i] == L'\\' && i + 1 < path.size() && path[i + 1] == L'\\') ? 2 : 1;
  }
  return result;
}

std::wstring VersionText(std::uint32_t mostSignificant, std::uint32_t leastSignificant) {
  return framework::FormatText(L"%u.%u.%u.%u", HIWORD(mostSignificant), LOWORD(mostSignificant),
                               HIWORD(leastSignificant), LOWORD(leastSignificant));
}

}  // namespace settings
