// The seam between the erasure of a physical drive and the machine: opening the disk, the volumes
// and their disk extents, volume locks, and where Windows, its page files and our own binaries live.
// Win32 in the DLL; a simulated machine in tests (this machine has no USB disks to lock).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "components/engine/block_target.h"

namespace velmorad {

// A volume opened for locking; unlocks (if locked) and closes when destroyed.
class VolumeLock {
 public:
  VolumeLock() = default;
  virtual ~VolumeLock() = default;
  VolumeLock(const VolumeLock&) = delete;
  VolumeLock& operator=(const VolumeLock&) = delete;
  virtual DWORD TryLock() = 0;  // one attempt; ERROR_SUCCESS once locked
  virtual DWORD Dismount() = 0;
};

class DiskSystem {
 public:
  virtual ~DiskSystem() = default;

  virtual DWORD OpenDisk(unsigned deviceNumber, std::unique_ptr<BlockTarget>* disk) = 0;
  // ERROR_SUCCESS, or ERROR_WRITE_PROTECT for a write-protected medium.
  virtual DWORD CheckWritable(BlockTarget& disk) = 0;
  // Tells Windows that the layout of the disk changed.
  virtual void UpdateProperties(BlockTarget& disk) = 0;

  // Every volume of the machine (as \\?\Volume{...}\ paths).
  virtual std::vector<std::wstring> Volumes() = 0;
  // The disks a volume's extents lie on; `volume` is a volume path or a root such as "E:\".
  virtual DWORD DisksOfVolume(const std::wstring& volume, std::vector<DWORD>* disks) = 0;
  // The disks a file or folder lies on; an empty list for a path on a network share.
  virtual DWORD DisksOfPath(const std::wstring& path, std::vector<DWORD>* disks) = 0;
  // The Windows folder, the page files in use, the engine's own file and the program's.
  virtual std::vector<std::wstring> ProtectedPaths() = 0;
  virtual DWORD OpenVolume(const std::wstring& volume, std::unique_ptr<VolumeLock>* lock) = 0;

  virtual void Sleep(DWORD ms) = 0;
};

}  // namespace velmorad
