/*
 * Asks Windows about one disk at a time and reduces the answers to plain values. Most queries open
 * the path without access rights, send one control code through queryFixed and let the handle
 * close on return; the length query needs read access, and the descriptor query uses its own
 * larger buffer. The USB lookup instead climbs the device tree from the disk's node and parses the
 * instance ids it meets. No state is kept between calls.
 */
#include "discovery/disk_queries.h"
#include "framework/text_format.h"

#include <ntddscsi.h>

#include <cwchar>
#include <cwctype>
#include <vector>

namespace discovery {
namespace {

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Access 0 is enough for queries that just read device attributes, and it avoids asking for rights
// to the disk's contents. The returned handle owns the open device.
platform::DeviceHandle openForQueries(platform::DeviceIo& io, const std::wstring& path, DWORD flags = 0) {
  return platform::DeviceHandle(io, io.CreateFile(path.c_str(), 0, kShareReadWrite, OPEN_EXISTING, flags));
}

// Sends a query whose answer is one fixed-size structure.
template <typename T>
bool queryFixed(platform::DeviceIo& io, HANDLE device, DWORD code, T& result, const void* input = nullptr,
                DWORD inputSize = 0) {
  DWORD returned = 0;
  // The answer goes into a local first, so the caller's result stays untouched when the query
  // fails or comes back short.
  T answer{};
  if (!io.DeviceIoControl(device, code, input, inputSize, &answer, sizeof answer, &returned)) return false;
  // A successful call may still return fewer bytes than the structure holds. That counts as a
  // failure, and the last error is set so that callers can read a reason just as after a refused
  // call.
  if (returned < sizeof answer) {
    ::SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  result = answer;
  return true;
}

}  // namespace

std::optional<STORAGE_DEVICE_NUMBER> QueryStorageDeviceNumber(platform::DeviceIo& io, const std::wstring& path,
                                                              DWORD openFlags) {
  platform::DeviceHandle device = openForQueries(io, path, openFlags);
  if (!device) return std::nullopt;
  STORAGE_DEVICE_NUMBER number{};
  if (!queryFixed(io, device.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, number)) return std::nullopt;
  return number;
}

std::optional<DeviceDescriptor> QueryDeviceDescriptor(platform::DeviceIo& io, const std::wstring& path,
                                                      QueryFailure* failure) {
  platform::DeviceHandle device = openForQueries(io, path);
  if (!device) {
    // The last error is taken at once, before another Windows call can replace it.
    if (failure) *failure = {true, ::GetLastError()};
    return std::nullopt;
  }
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageDeviceProperty;
  query.QueryType = PropertyStandardQuery;
  // Room for the descriptor and its texts; a longer one is cut, and its texts beyond the cut are absent.
  std::vector<BYTE> buffer(1024, 0);
  DWORD returned = 0;
  if (!io.DeviceIoControl(device.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(),
                          static_cast<DWORD>(buffer.size()), &returned)) {
    if (failure) *failure = {false, ::GetLastError()};
    return std::nullopt;
  }
  // Passes the number of bytes returned, not the buffer's size, so that offsets into the unused
  // zeroed rest are treated as absent.
  std::optional<DeviceDescriptor> descriptor = ParseDeviceDescriptor(buffer.data(), returned);
  // The call itself succeeded here, so the last error would say nothing; the reason is supplied by
  // hand.
  if (!descriptor && failure) *failure = {false, ERROR_INVALID_DATA};
  return descriptor;
}

DiskLength QueryDiskLength(platform::DeviceIo& io, const std::wstring& path, const OpenForLength& open) {
  DiskLength result;
  const DWORD access = GENERIC_READ;
  // Both ways of opening get the same arguments. Read access is required because the partition
  // query is refused on a handle opened without it.
  HANDLE opened = open ? open(path.c_str(), access, kShareReadWrite, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH)
                       : io.CreateFile(path.c_str(), access, kShareReadWrite, OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH);
  // Takes ownership whichever way the handle was opened, so it is closed on each return below.
  platform::DeviceHandle device(io, opened);
  if (!device) {
    result.outcome = DiskLength::Outcome::OpenFailed;
    result.error = ::GetLastError();
    return result;
  }
  PARTITION_INFORMATION whole{};
  if (!queryFixed(io, device.get(), IOCTL_DISK_GET_PARTITION_INFO, whole)) {
    result.outcome = DiskLength::Outcome::PartitionInfoFailed;
    result.error = ::GetLastError();
    return result;
  }
  result.outcome = DiskLength::Outcome::Read;
  result.length = whole.PartitionLength.QuadPart;
  DISK_GEOMETRY geometry{};
  // The geometry is an extra: without it the outcome stays Read and the length remains valid.
  if (queryFixed(io, device.get(), IOCTL_DISK_GET_DRIVE_GEOMETRY, geometry)) result.geometry = geometry;
  return result;
}

DWORD QueryLogicalSectorSize(platform::DeviceIo& io, const std::wstring& path) {
  platform::DeviceHandle device = openForQueries(io, path);
  if (!device) return 0;
  STORAGE_PROPERTY_QUERY query{};
  query.PropertyId = StorageAccessAlignmentProperty;
  query.QueryType = PropertyStandardQuery;
  STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR alignment{};
  // Unlike the device descriptor, this one has a fixed size, so queryFixed can take it, with the
  // property query as input.
  if (!queryFixed(io, device.get(), IOCTL_STORAGE_QUERY_PROPERTY, alignment, &query, sizeof query)) return 0;
  return alignment.BytesPerLogicalSector;
}

std::wstring QueryDeviceIdentification(platform::DeviceIo& io, const std::wstring& path) {
  platform::DeviceHandle device = openForQueries(io, path);
  if (!device) return {};
  SCSI_ADDRESS address{};
  if (!queryFixed(io, device.get(), IOCTL_SCSI_GET_ADDRESS, address)) return {};
  // The address fields are single bytes, widened to match %u. Port 1, path 0, target 2 and unit 0
  // give "Port1Path0Target2Lun0".
  return framework::FormatText(L"Port%uPath%uTarget%uLun%u", unsigned{address.PortNumber}, unsigned{address.PathId},
                               unsigned{address.TargetId}, unsigned{address.Lun});
}

std::optional<DWORD> UsbIdsFromInstanceId(const std::wstring& instanceId) {
  std::wstring upper(instanceId);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(c));
  if (upper.compare(0, 4, L"USB\\") != 0) return std::nullopt;
  auto hexAfter = [&upper](const wchar_t* tag) -> std::optional<DWORD> {
    std::size_t at = upper.find(tag);
    if (at == std::wstring::npos) return std::nullopt;
    at += std::wcslen(tag);
    DWORD value = 0;
    std::size_t digits = 0;
    for (; digits < 4 && at + digits < upper.size() && std::iswxdigit(upper[at + digits]); ++digits) {
      wchar_t c = upper[at + digits];
      // The letter branch relies on the text having been upper-cased. For 0781 the value runs 0,
      // 7, 0x78, 0x781.
      value = value * 16 + static_cast<DWORD>(c <= L'9' ? c - L'0' : c - L'A' + 10);
    }
    // Fewer than four hex digits means no id, not a smaller number.
    if (digits != 4) return std::nullopt;
    return value;
  };
  std::optional<DWORD> vendor = hexAfter(L"VID_");
  std::optional<DWORD> product = hexAfter(L"PID_");
  if (!vendor || !product) return std::nullopt;
  // VID_0781 and PID_5567 give 0x07815567.
  return (*vendor << 16) | *product;
}

DWORD QueryUsbDeviceId(platform::DeviceIo& io, DEVINST diskNode) {
  // A USB stick's disk sits right below its USB device; a composite device or a card reader puts an
  // interface node in between. Hubs and controllers above have no vendor/product pair of the stick.
  constexpr int kLevels = 3;
  // The climb starts at the disk's parent; the disk's own id is not examined.
  DEVINST node = diskNode;
  for (int level = 0; level < kLevels; ++level) {
    DEVINST parent = 0;
    // Failing to find a parent, such as at the root of the tree, ends the search with 0.
    if (io.GetParentDevNode(&parent, node) != CR_SUCCESS) return 0;
    wchar_t id[MAX_DEVICE_ID_LEN + 1] = {};
    if (io.GetDevNodeId(parent, id, MAX_DEVICE_ID_LEN + 1) != CR_SUCCESS) return 0;
    // The first ancestor with both ids wins; one whose id is not a USB id is passed over and the
    // climb goes on.
    if (std::optional<DWORD> ids = UsbIdsFromInstanceId(id)) return *ids;
    node = parent;
  }
  return 0;
}

std::wstring EnumeratorOf(const std::wstring& instanceId) {
  std::size_t backslash = instanceId.find(L'\\');
  return backslash == std::wstring::npos ? std::wstring() : instanceId.substr(0, backslash);
}

}  // namespace discovery
