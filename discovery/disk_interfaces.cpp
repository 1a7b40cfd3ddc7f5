/*
 * Walks the present disk interfaces by index and collects what later queries need to find each
 * disk. For each one it asks for the size of the detail, then the detail with its device node, and
 * uses that node to read the removal policy and instance id. The order matters: the property calls
 * take the SP_DEVINFO_DATA that the second detail call fills in.
 */
#include "discovery/disk_interfaces.h"

#include <cstring>
#include <memory>

namespace discovery {
namespace {

constexpr DWORD kLargestDetail = 1024;

// Deleter for blocks from HeapAlloc, which must go back to the same process heap. The leading ::
// is needed to reach the Windows function instead of this type.
struct HeapFree {
  void operator()(void* block) const noexcept { ::HeapFree(::GetProcessHeap(), 0, block); }
};

}  // namespace

std::optional<std::vector<DiskInterface>> ListDiskInterfaces(platform::DeviceIo& io) {
  platform::DeviceInfoSet set(io,
                              io.GetClassDevs(&platform::kDiskInterfaceClass, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
  // No result differs from an empty list, which means that no disk interface was found.
  if (!set) return std::nullopt;

  std::vector<DiskInterface> found;
  for (DWORD index = 0;; ++index) {
    // Windows checks cbSize to tell the structure's version, so it has to be set before the call.
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (!io.EnumDeviceInterfaces(set.get(), &platform::kDiskInterfaceClass, index, &interfaceData)) break;

    DWORD detailSize = 0;
    // This call is expected to fail for lack of a buffer; its result is ignored because the size
    // it leaves behind is what counts. A size still 0 means there is no detail to read.
    io.GetDeviceInterfaceDetail(set.get(), &interfaceData, nullptr, 0, &detailSize, nullptr);
    if (detailSize == 0 || detailSize > kLargestDetail) continue;

    std::unique_ptr<SP_DEVICE_INTERFACE_DETAIL_DATA_W, HeapFree> detail(
        static_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, detailSize)));
    if (!detail) return std::nullopt;
    // The size field is that of the fixed part, which differs between 32-bit (6) and 64-bit (8) Windows.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA deviceInfo{};
    deviceInfo.cbSize = sizeof deviceInfo;
    if (!io.GetDeviceInterfaceDetail(set.get(), &interfaceData, detail.get(), detailSize, nullptr, &deviceInfo))
      continue;

    DiskInterface disk;
    BYTE policy[1024] = {};
    DWORD valueType = 0;
    if (!io.GetDeviceRegistryProperty(set.get(), &deviceInfo, SPDRP_REMOVAL_POLICY, &valueType, policy, sizeof policy,
                                      nullptr))
      continue;
    std::memcpy(&disk.removalPolicy, policy, sizeof disk.removalPolicy);

    // The path ends within the detail: Windows NUL-terminates it, the zero-filled block guarantees it.
    const std::size_t pathChars =
        (detailSize - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath)) / sizeof(wchar_t);
    // Bounding the length by the allocated characters keeps the read inside the block.
    disk.devicePath.assign(detail->DevicePath, wcsnlen(detail->DevicePath, pathChars));
    disk.node = deviceInfo.DevInst;

    wchar_t instanceId[MAX_PATH] = {};
    // The buffer starts zeroed and one character is held back, so the id stays terminated. A
    // failure here does not drop the disk.
    if (io.GetDeviceInstanceId(set.get(), &deviceInfo, instanceId, MAX_PATH - 1, nullptr) && instanceId[0] != L'\0')
      disk.instanceId = instanceId;
    found.push_back(std::move(disk));
  }
  return found;
}

}  // namespace discovery
