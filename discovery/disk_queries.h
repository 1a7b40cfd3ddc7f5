// The storage queries of a discovery pass, each on its own short-lived handle: the device number, the
// device descriptor, the length and geometry, the logical sector size, the SCSI address and the USB
// vendor/product id of the device a disk belongs to. Each gives a plain value, or none when Windows
// refuses (the reason is in the result where a trace needs it).
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <functional>
#include <optional>
#include <string>

#include "discovery/device_texts.h"
#include "platform/device_io.h"

namespace discovery {

// IOCTL_STORAGE_GET_DEVICE_NUMBER on a disk path or a volume ("\\.\E:"), opened without access rights.
std::optional<STORAGE_DEVICE_NUMBER> QueryStorageDeviceNumber(platform::DeviceIo& io, const std::wstring& path,
                                                              DWORD openFlags = 0);

// Why a descriptor could not be read: the disk did not open, or it refused the query.
struct QueryFailure {
  bool openFailed = false;
  DWORD error = 0;
};

// The standard device descriptor; on failure `failure` says which step failed and why.
std::optional<DeviceDescriptor> QueryDeviceDescriptor(platform::DeviceIo& io, const std::wstring& path,
                                                      QueryFailure* failure = nullptr);

// Opens a disk for reading its length: CreateFileW's arguments, INVALID_HANDLE_VALUE on failure with the
// reason in the last error. The handle must be one the device layer can query and close.
using OpenForLength =
    std::function<HANDLE(const wchar_t* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags)>;

struct DiskLength {
  enum class Outcome { Read, OpenFailed, PartitionInfoFailed } outcome = Outcome::OpenFailed;
  DWORD error = 0;                        // last error of the failing step
  LONGLONG length = 0;                    // when Read
  std::optional<DISK_GEOMETRY> geometry;  // when Read and the geometry query succeeded
};

// The disk's length from the partition information of the whole disk, then its geometry. `open` may be
// empty: the device layer's CreateFileW is used then.
DiskLength QueryDiskLength(platform::DeviceIo& io, const std::wstring& path, const OpenForLength& open);

// BytesPerLogicalSector of the access-alignment descriptor; 0 when the device does not give it.
DWORD QueryLogicalSectorSize(platform::DeviceIo& io, const std::wstring& path);

// "Port%uPath%uTarget%uLun%u" from the SCSI address; empty when the query fails.
std::wstring QueryDeviceIdentification(platform::DeviceIo& io, const std::wstring& path);

// Vendor id (high 16 bits) and product id (low 16 bits) from an instance id such as
// USB\VID_0781&PID_5567\..., or none when it is not the id of a USB device.
std::optional<DWORD> UsbIdsFromInstanceId(const std::wstring& instanceId);

// The ids of the nearest USB device above the disk's node in the device tree; 0 when there is none.
DWORD QueryUsbDeviceId(platform::DeviceIo& io, DEVINST diskNode);

// The bus enumerator of an instance id: the part before its first backslash (empty when it has none).
std::wstring EnumeratorOf(const std::wstring& instanceId);

}  // namespace discovery
