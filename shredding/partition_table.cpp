/*
 * Plans one MBR partition from a disk's size and writes it through the DeviceIo it is handed. The
 * partition's length decides the file system, and that decides the type byte, so the three agree
 * within a plan. WritePartitionTable takes the plan unchecked and sends three control codes in
 * order, each relying on the one before; it stops at the first failure and does not undo what
 * earlier steps wrote.
 */
#include "shredding/partition_table.h"

#include <bcrypt.h>
#include <winioctl.h>

#include <cstddef>
#include <vector>

#include "framework/system_error.h"
#include "framework/text_format.h"
#include "framework/trace.h"

namespace shredding {
namespace {

constexpr ULONGLONG kGiB = 1024ull * 1024 * 1024;
constexpr LONGLONG kPartitionStart = 1024 * 1024;

// A disk signature of its own: Windows tells its MBR disks apart by it.
DWORD NewDiskSignature() {
  // Zero means no signature yet: a random draw of zero is repeated, and the tick-count fallback
  // has its lowest bit set, so it ends the loop.
  DWORD signature = 0;
  while (signature == 0) {
    if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&signature), sizeof signature,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
      signature = ::GetTickCount() | 1;
  }
  return signature;
}

// Sets the caller's error only on failure, and reads it before tracing, since the trace's own
// calls could replace the thread's last error.
bool Control(platform::DeviceIo& io, HANDLE disk, DWORD code, const void* input, DWORD inputSize, const wchar_t* step,
             DWORD* error) {
  DWORD returned = 0;
  if (io.DeviceIoControl(disk, code, input, inputSize, nullptr, 0, &returned)) return true;
  *error = ::GetLastError();
  framework::Trace(L"%ls failed: %ls", step, framework::SystemErrorText(*error).c_str());
  return false;
}

}  // namespace

std::wstring FileSystemForSize(ULONGLONG volumeBytes) {
  if (volumeBytes <= 2 * kGiB) return L"FAT";
  if (volumeBytes <= 32 * kGiB) return L"FAT32";
  return L"exFAT";
}

std::optional<PartitionPlan> PlanSinglePartition(ULONGLONG diskBytes, DWORD sectorSize) {
  // Also covers a size reported as 0, which would divide by zero below.
  if (sectorSize < 512) sectorSize = 512;
  // Drops a partial last sector: 10,000,000 bytes in 512-byte sectors give 19,531 sectors, or
  // 9,999,872 bytes.
  const ULONGLONG usable = diskBytes / sectorSize * sectorSize;
  // Room for the partition start and at least one megabyte of volume.
  if (usable < 2ull * kPartitionStart) return std::nullopt;
  PartitionPlan plan;
  plan.offset = kPartitionStart;
  plan.length = static_cast<LONGLONG>(usable) - kPartitionStart;
  // Judged by the partition's length, not the disk's: a disk of 2 GiB plus 1 MiB leaves exactly 2
  // GiB and still gets FAT.
  plan.fileSystem = FileSystemForSize(static_cast<ULONGLONG>(plan.length));
  if (plan.fileSystem == L"FAT")
    plan.partitionType = PARTITION_HUGE;  // FAT16 of 32 MiB and more
  else if (plan.fileSystem == L"FAT32")
    plan.partitionType = PARTITION_FAT32_XINT13;
  else
    plan.partitionType = PARTITION_IFS;  // exFAT shares the type of NTFS
  return plan;
}

DWORD WritePartitionTable(platform::DeviceIo& io, std::uint32_t deviceNumber, const PartitionPlan& plan) {
  const std::wstring path = framework::FormatText(L"\\\\.\\PhysicalDrive%u", unsigned{deviceNumber});
  platform::DeviceHandle disk(io, io.CreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
  if (!disk) {
    const DWORD error = ::GetLastError();
    framework::Trace(L"Opening %ls for its partition table failed: %ls", path.c_str(),
                     framework::SystemErrorText(error).c_str());
    return error;
  }

  CREATE_DISK create{};
  create.PartitionStyle = PARTITION_STYLE_MBR;
  create.Mbr.Signature = NewDiskSignature();
  DWORD error = ERROR_SUCCESS;
  if (!Control(io, disk.get(), IOCTL_DISK_CREATE_DISK, &create, sizeof create, L"IOCTL_DISK_CREATE_DISK", &error))
    return error;

  // An MBR layout always has four entries; the three after ours stay unused.
  constexpr DWORD kEntries = 4;
  // The structure declares a single PartitionEntry, so the size for four is counted from that
  // array's offset.
  const DWORD size = static_cast<DWORD>(offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry) +
                                        kEntries * sizeof(PARTITION_INFORMATION_EX));
  std::vector<BYTE> buffer(size, 0);
  auto* layout = reinterpret_cast<DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
  layout->PartitionStyle = PARTITION_STYLE_MBR;
  layout->PartitionCount = kEntries;
  // The same signature as in the create step, so that setting the layout does not change the
  // disk's identity.
  layout->Mbr.Signature = create.Mbr.Signature;
  for (DWORD i = 0; i < kEntries; ++i) {
    PARTITION_INFORMATION_EX& entry = layout->PartitionEntry[i];
    entry.PartitionStyle = PARTITION_STYLE_MBR;
    entry.RewritePartition = TRUE;
    entry.PartitionNumber = i + 1;
  }
  PARTITION_INFORMATION_EX& first = layout->PartitionEntry[0];
  first.StartingOffset.QuadPart = plan.offset;
  first.PartitionLength.QuadPart = plan.length;
  first.Mbr.PartitionType = plan.partitionType;
  first.Mbr.BootIndicator = FALSE;
  first.Mbr.RecognizedPartition = TRUE;
  first.Mbr.HiddenSectors = static_cast<DWORD>(plan.offset / 512);
  if (!Control(io, disk.get(), IOCTL_DISK_SET_DRIVE_LAYOUT_EX, buffer.data(), size, L"IOCTL_DISK_SET_DRIVE_LAYOUT_EX",
               &error))
    return error;
  if (!Control(io, disk.get(), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, L"IOCTL_DISK_UPDATE_PROPERTIES", &error))
    return error;
  return ERROR_SUCCESS;
}

}  // namespace shredding
