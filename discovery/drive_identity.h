// What identifies one listed disk, as discovery found it: plain, copyable values. The drive record holds
// the current ones; an erasure job and its report take a copy at Start, so they never read a record that
// a later discovery pass is rewriting.
#pragma once

#include <windows.h>

#include <winioctl.h>

#include <array>
#include <cstdint>
#include <string>

namespace discovery {

struct DriveIdentity {
  std::uint32_t deviceNumber = 0;  // the key: table order, engine target, the row's button
  std::wstring devicePath;         // device-interface path
  std::wstring deviceName;         // the list's device column (vendor and product texts)
  std::wstring sizeText;           // the list's size column
  std::wstring serialNumber;
  std::wstring vendorId;
  std::wstring productId;
  std::wstring enumeratorName;  // the device instance id up to its first backslash
  std::wstring sizeGBText;      // gigabytes (2^30 bytes), "%.2f", no unit
  std::wstring sectorCountText;
  std::uint64_t sizeBytes = 0;
  DISK_GEOMETRY geometry{};
  std::uint32_t logicalSectorSize = 0;  // preferred to geometry.BytesPerSector when not 0
  std::uint32_t busType = 0;            // STORAGE_BUS_TYPE number
  std::uint32_t deviceId = 0;           // USB vendor id (high 16 bits) and product id (low 16 bits)
  std::wstring deviceIdentification;
  std::array<std::wstring, 4> deviceIdentificationExtras;  // further descriptor texts
};

}  // namespace discovery
