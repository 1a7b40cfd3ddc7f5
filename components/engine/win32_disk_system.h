// The real DiskSystem: physical drives, volume extents, volume locks and the system's own locations.
#pragma once

#include "components/engine/disk_system.h"

namespace velmorad {

class Win32DiskSystem final : public DiskSystem {
 public:
  static constexpr unsigned kRequestsInFlight = 4;

  DWORD OpenDisk(unsigned deviceNumber, std::unique_ptr<BlockTarget>* disk) override;
  DWORD CheckWritable(BlockTarget& disk) override;
  void UpdateProperties(BlockTarget& disk) override;
  std::vector<std::wstring> Volumes() override;
  DWORD DisksOfVolume(const std::wstring& volume, std::vector<DWORD>* disks) override;
  DWORD DisksOfPath(const std::wstring& path, std::vector<DWORD>* disks) override;
  std::vector<std::wstring> ProtectedPaths() override;
  DWORD OpenVolume(const std::wstring& volume, std::unique_ptr<VolumeLock>* lock) override;
  void Sleep(DWORD ms) override { ::Sleep(ms); }
};

// The disk number of an opened device when it is a whole disk; false for a volume, a partition or
// anything else.
bool WholeDiskNumber(HANDLE device, unsigned* deviceNumber);

}  // namespace velmorad
