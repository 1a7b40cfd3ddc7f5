// One look at the machine's disks: which disks are listed, what identifies each, and the lettered
// volumes on them. It only queries devices and gives plain values; bringing the drive table and the
// list up to date from them is the pass's next step, so the slow queries never run under a lock.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "discovery/disk_queries.h"
#include "discovery/volume_letters.h"
#include "platform/device_io.h"

namespace discovery {

// What a pass learns of one listed disk. Texts are empty and numbers 0 where their query failed.
struct IdentifiedDisk {
  std::wstring devicePath;
  DWORD deviceNumber = 0;
  std::wstring deviceName;  // the list's device column
  std::wstring sizeText;    // the list's size column; the "N/A" text when the length is unknown
  std::wstring sizeGBText;
  std::wstring sectorCountText;
  ULONGLONG sizeBytes = 0;
  DISK_GEOMETRY geometry{};
  // Both none when the device instance id could not be read: a known disk keeps what it had.
  std::optional<std::wstring> serialNumber;
  std::optional<std::wstring> enumeratorName;
  std::wstring vendorId;
  std::wstring productId;
  DWORD busType = 0;
  DWORD logicalSectorSize = 0;
  DWORD deviceId = 0;  // USB vendor id (high 16 bits) and product id (low 16 bits)
  std::wstring deviceIdentification;
};

struct SurveyOptions {
  bool showFixedDrives = false;
  // The engine's open function for reading lengths; empty: the device layer's CreateFileW.
  OpenForLength openForLength;
  // The text of the size column when the length cannot be read.
  std::wstring notAvailableText;
};

struct DiskSurvey {
  std::vector<IdentifiedDisk> disks;    // in the order Windows enumerates them
  std::vector<LetteredVolume> volumes;  // the lettered volumes of the listed disks, A to Z
};

// None when the disks cannot be enumerated at all; the caller then changes nothing.
std::optional<DiskSurvey> SurveyDisks(platform::DeviceIo& io, const SurveyOptions& options);

// Identifies one disk that the listing rule admitted.
IdentifiedDisk IdentifyDisk(platform::DeviceIo& io, const std::wstring& devicePath, DWORD deviceNumber,
                            const std::optional<DeviceDescriptor>& descriptor, const SurveyOptions& options);

}  // namespace discovery
