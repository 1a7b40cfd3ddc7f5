// A fresh partition table for an erased disk: the erasure leaves a disk without partition table and
// without volume, so before it can be formatted it gets an MBR with one partition from 1 MiB (the
// alignment Windows gives a new partition) to its end, of the type of the file system its size calls
// for.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/device_io.h"

namespace shredding {

struct PartitionPlan {
  LONGLONG offset = 0;
  LONGLONG length = 0;
  std::wstring fileSystem;  // as the formatter names it
  BYTE partitionType = 0;   // the MBR type of that file system
};

// The file system for a volume of that size: "FAT" up to 2 GiB, "FAT32" up to 32 GiB, "exFAT" above.
std::wstring FileSystemForSize(ULONGLONG volumeBytes);

// The one partition over a disk of `diskBytes` in sectors of `sectorSize`; none for a disk too small to
// hold one.
std::optional<PartitionPlan> PlanSinglePartition(ULONGLONG diskBytes, DWORD sectorSize);

// Writes the plan to the disk: a new MBR partition table (IOCTL_DISK_CREATE_DISK), the partition
// (IOCTL_DISK_SET_DRIVE_LAYOUT_EX), and asks Windows to read it again (IOCTL_DISK_UPDATE_PROPERTIES),
// which makes the partition's volume appear. Returns 0 or the Win32 error of the failing step.
DWORD WritePartitionTable(platform::DeviceIo& io, std::uint32_t deviceNumber, const PartitionPlan& plan);

}  // namespace shredding
