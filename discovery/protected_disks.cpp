/*
 * Finds the disks to keep off the list by going from paths to volumes to disk numbers.
 * ProtectedDiskNumbers drives the chain: ProtectedPaths gathers the paths, VolumeOfPath turns each
 * into a volume name that can be opened, and DisksOfVolume asks that volume where it lies. A path
 * without a volume name is passed over, and the set merges disks that several paths share. No
 * result is cached, so each call asks Windows again.
 */
#include "discovery/protected_disks.h"

#include <winioctl.h>

#include <cwctype>

#include "discovery/disk_queries.h"
#include "framework/unique_resource.h"
#include "framework/trace.h"

namespace discovery {
namespace {

// Page files as the memory manager lists them: "\??\C:\pagefile.sys" (those in use) and
// "C:\pagefile.sys 0 0" or "?:\pagefile.sys" (the configured ones; "?" lets Windows choose).
void appendPageFiles(const wchar_t* valueName, std::vector<std::wstring>& paths) {
  framework::unique_hkey key;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management", 0,
                      KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS)
    return;
  DWORD type = 0;
  DWORD bytes = 0;
  // The first query passes no buffer and learns only the type and the size in bytes.
  if (::RegQueryValueExW(key.get(), valueName, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_MULTI_SZ)
    return;
  // The two extra zero characters end the last string and the list even when the stored value
  // lacks its terminators.
  std::wstring list(bytes / sizeof(wchar_t) + 2, L'\0');
  if (::RegQueryValueExW(key.get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(list.data()), &bytes) !=
      ERROR_SUCCESS)
    return;
  for (std::size_t at = 0; at < list.size() && list[at] != L'\0';) {
    std::wstring entry(list.c_str() + at);
    // Advances by the stored length plus its NUL, before the prefix is cut off below.
    at += entry.size() + 1;
    if (entry.compare(0, 4, L"\\??\\") == 0) entry.erase(0, 4);
    // "C:\pagefile.sys 0 0" is cut at its first blank to "C:\pagefile.sys"; "?:\pagefile.sys"
    // names no drive and is dropped.
    if (entry.size() >= 3 && std::iswalpha(entry[0]) && entry[1] == L':' && entry[2] == L'\\')
      paths.push_back(entry.substr(0, entry.find(L' ')));
  }
}

}  // namespace

std::vector<std::wstring> ProtectedPaths() {
  std::vector<std::wstring> paths;
  wchar_t buffer[MAX_PATH + 1] = {};
  UINT length = ::GetWindowsDirectoryW(buffer, MAX_PATH + 1);
  // A buffer that is too small makes the call return the size it needs, hence the upper limit.
  if (length > 0 && length <= MAX_PATH) paths.emplace_back(buffer, length);
  std::wstring module(32768, L'\0');
  DWORD moduleLength = ::GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
  // A truncated path returns the full buffer size, so only a smaller length is a whole path.
  if (moduleLength > 0 && moduleLength < module.size()) paths.push_back(module.substr(0, moduleLength));
  appendPageFiles(L"ExistingPageFiles", paths);
  appendPageFiles(L"PagingFiles", paths);
  return paths;
}

std::wstring VolumeOfPath(const std::wstring& path) {
  const bool lettered = path.size() >= 3 && std::iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\';
  wchar_t mountPoint[MAX_PATH + 1] = {};
  // For "C:\Windows" on an ordinary drive this gives "C:\", three characters, and the result is
  // "\\.\C:".
  const bool found = ::GetVolumePathNameW(path.c_str(), mountPoint, MAX_PATH + 1) != FALSE;
  const std::wstring root = found ? std::wstring(mountPoint) : std::wstring();
  // A drive root (also when Windows cannot look at the path, such as a page file's, whose drive the
  // caller knows): the volume is opened by its letter.
  if (lettered && (!found || root.size() <= 3))
    return std::wstring(L"\\\\.\\") + static_cast<wchar_t>(std::towupper(path[0])) + L":";
  if (!found || (root.compare(0, 2, L"\\\\") == 0 && root.compare(0, 4, L"\\\\?\\") != 0)) return {};
  // A volume mounted in a folder: open it by its GUID name.
  wchar_t volumeName[MAX_PATH + 1] = {};
  if (!::GetVolumeNameForVolumeMountPointW(root.c_str(), volumeName, MAX_PATH + 1)) return {};
  std::wstring name(volumeName);
  // With the trailing backslash, CreateFile would open the volume's root folder instead of the
  // volume.
  if (!name.empty() && name.back() == L'\\') name.pop_back();
  return name;
}

std::vector<DWORD> DisksOfVolume(platform::DeviceIo& io, const std::wstring& volumePath) {
  // Access 0 is enough for these queries and needs no right to read the volume's data.
  platform::DeviceHandle volume(
      io, io.CreateFile(volumePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
  if (volume) {
    // Start with room for one extent; a spanned volume says how many it has and is asked again.
    std::vector<BYTE> buffer(sizeof(VOLUME_DISK_EXTENTS));
    for (int attempt = 0; attempt < 2; ++attempt) {
      DWORD returned = 0;
      BOOL ok = io.DeviceIoControl(volume.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, buffer.data(),
                                   static_cast<DWORD>(buffer.size()), &returned);
      const auto* extents = reinterpret_cast<const VOLUME_DISK_EXTENTS*>(buffer.data());
      if (ok && returned >= offsetof(VOLUME_DISK_EXTENTS, Extents)) {
        std::vector<DWORD> disks;
        // Counts only the extents that the returned bytes cover, so the loop cannot read past them
        // whatever the header says.
        const std::size_t room = (returned - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT);
        for (DWORD i = 0; i < extents->NumberOfDiskExtents && i < room; ++i)
          disks.push_back(extents->Extents[i].DiskNumber);
        if (!disks.empty()) return disks;
        break;
      }
      if (ok || ::GetLastError() != ERROR_MORE_DATA) break;
      // The failed call has still filled in the extent count. Two extents need 8 + 2 * 24 = 56
      // bytes, where the first buffer had 32.
      const std::size_t needed =
          offsetof(VOLUME_DISK_EXTENTS, Extents) + extents->NumberOfDiskExtents * sizeof(DISK_EXTENT);
      buffer.assign(needed, 0);
    }
  }
  if (std::optional<STORAGE_DEVICE_NUMBER> number = QueryStorageDeviceNumber(io, volumePath))
    return {number->DeviceNumber};
  return {};
}

std::set<DWORD> ProtectedDiskNumbers(platform::DeviceIo& io) {
  std::set<DWORD> disks;
  for (const std::wstring& path : ProtectedPaths()) {
    std::wstring volume = VolumeOfPath(path);
    if (volume.empty()) continue;
    std::vector<DWORD> numbers = DisksOfVolume(io, volume);
    if (numbers.empty()) framework::Trace(L"Disk of %ls unknown, error: %lu", path.c_str(), ::GetLastError());
    disks.insert(numbers.begin(), numbers.end());
  }
  return disks;
}

}  // namespace discovery
