// The disks that are never listed, whatever the settings say: the one that holds the running Windows,
// one that holds a page file, and the one the program itself was started from. Erasing any of them
// would destroy the machine or the program in the middle of its work.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "platform/device_io.h"

namespace discovery {

// The Windows folder, the program's own file and every page file the system names.
std::vector<std::wstring> ProtectedPaths();

// The numbers of the disks a volume lies on ("\\.\C:" or a volume GUID path without trailing
// backslash): every extent of a spanned volume; empty when neither the extents nor the device number
// can be read.
std::vector<DWORD> DisksOfVolume(platform::DeviceIo& io, const std::wstring& volumePath);

// The volume that holds a local path, in the form DisksOfVolume takes; empty for a network path or
// when Windows cannot tell.
std::wstring VolumeOfPath(const std::wstring& path);

// The disks behind all protected paths.
std::set<DWORD> ProtectedDiskNumbers(platform::DeviceIo& io);

}  // namespace discovery
