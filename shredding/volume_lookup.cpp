#include "shredding/volume_lookup.h"

#include <winioctl.h>

#include <cwchar>
#include <vector>

namespace shredding {
namespace {

constexpr DWORD kVolumeNameChars = MAX_PATH + 1;

// True when the volume has exactly one extent and it starts at `offset` of the disk.
bool LiesAt(platform::DeviceIo& io, const std::wstring& volumeName, std::uint32_t deviceNumber, LONGLONG offset) {
  std::wstring device = volumeName;
  if (!device.empty() && device.back() == L'\\') device.pop_back();  // the volume, not its root folder
  platform::DeviceHandle volume(io,
                                io.CreateFile(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
  if (!volume) return false;
  VOLUME_DISK_EXTENTS extents{};
  DWORD returned = 0;
  // A volume spanning disks answers ERROR_MORE_DATA: it is not the one partition of our disk.
  if (!io.DeviceIoControl(volume.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents, sizeof extents,
                          &returned))
    return false;
  return extents.NumberOfDiskExtents == 1 && extents.Extents[0].DiskNumber == deviceNumber &&
         extents.Extents[0].StartingOffset.QuadPart == offset;
}

// The volume's first drive letter as a root ("E:\"), or empty.
std::wstring LetterRootOf(platform::DeviceIo& io, const std::wstring& volumeName) {
  std::vector<wchar_t> paths(MAX_PATH, L'\0');
  DWORD returned = 0;
  if (!io.GetVolumePathNamesForVolumeName(volumeName.c_str(), paths.data(), static_cast<DWORD>(paths.size()),
                                          &returned)) {
    if (::GetLastError() != ERROR_MORE_DATA || returned == 0) return {};
    paths.assign(returned, L'\0');
    if (!io.GetVolumePathNamesForVolumeName(volumeName.c_str(), paths.data(), returned, &returned)) return {};
  }
  // A list of NUL-terminated paths: drive roots and folders the volume is mounted at.
  for (const wchar_t* path = paths.data(); *path; path += std::wcslen(path) + 1) {
    if (std::wcslen(path) == 3 && path[1] == L':' && path[2] == L'\\') return path;
  }
  return {};
}

}  // namespace

std::optional<DiskVolume> FindVolumeOnDisk(platform::DeviceIo& io, std::uint32_t deviceNumber, LONGLONG offset) {
  wchar_t name[kVolumeNameChars] = {};
  HANDLE search = io.FindFirstVolume(name, kVolumeNameChars);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<DiskVolume> found;
  do {
    if (LiesAt(io, name, deviceNumber, offset)) {
      DiskVolume volume;
      volume.name = name;
      volume.root = LetterRootOf(io, volume.name);
      if (volume.root.empty()) volume.root = volume.name;
      found = std::move(volume);
      break;
    }
  } while (io.FindNextVolume(search, name, kVolumeNameChars));
  io.FindVolumeClose(search);
  return found;
}

}  // namespace shredding
