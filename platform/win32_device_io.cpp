/*
 * Gives access to devices, volumes and drive letters through one DeviceIo object, whose Windows
 * implementation forwards each call to the system function. Callers fetch it with Devices(), which
 * picks an installed replacement or else the static Windows object anew each time. Results come
 * back as Windows gave them, with no check or retry in between. Nothing here owns a handle: the
 * caller gives back each set, file, volume search and notification through its matching closing
 * method.
 */
#include <atomic>

#include "platform/device_io.h"

namespace platform {
namespace {

// Straight pass-through to Windows.
class Win32DeviceIo final : public DeviceIo {
 public:
  // Null for the enumerator and the window leaves the choice to the class and flags. Failure is
  // INVALID_HANDLE_VALUE, not null.
  HDEVINFO GetClassDevs(const GUID* classGuid, DWORD flags) override {
    return ::SetupDiGetClassDevsW(classGuid, nullptr, nullptr, flags);
  }
  // With no single device given, memberIndex counts from 0 through the interfaces of the whole
  // set; past the last one the call fails with ERROR_NO_MORE_ITEMS.
  BOOL EnumDeviceInterfaces(HDEVINFO set, const GUID* interfaceClass, DWORD memberIndex,
                            SP_DEVICE_INTERFACE_DATA* interfaceData) override {
    return ::SetupDiEnumDeviceInterfaces(set, nullptr, interfaceClass, memberIndex, interfaceData);
  }
  // The size can be asked first with a null detail and size 0: that call fails with
  // ERROR_INSUFFICIENT_BUFFER but fills requiredSize. For the real call detail->cbSize must hold
  // the size of the fixed structure, not of the buffer.
  BOOL GetDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData,
                                SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize, DWORD* requiredSize,
                                SP_DEVINFO_DATA* deviceInfo) override {
    return ::SetupDiGetDeviceInterfaceDetailW(set, interfaceData, detail, detailSize, requiredSize, deviceInfo);
  }
  BOOL GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo, DWORD property, DWORD* valueType,
                                 BYTE* buffer, DWORD bufferSize, DWORD* requiredSize) override {
    return ::SetupDiGetDeviceRegistryPropertyW(set, deviceInfo, property, valueType, buffer, bufferSize, requiredSize);
  }
  BOOL GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo, wchar_t* buffer, DWORD bufferChars,
                           DWORD* requiredChars) override {
    return ::SetupDiGetDeviceInstanceIdW(set, deviceInfo, buffer, bufferChars, requiredChars);
  }
  BOOL DestroyDeviceInfoList(HDEVINFO set) override { return ::SetupDiDestroyDeviceInfoList(set); }

  CONFIGRET GetParentDevNode(DEVINST* parent, DEVINST child) override { return ::CM_Get_Parent(parent, child, 0); }
  CONFIGRET GetDevNodeId(DEVINST node, wchar_t* buffer, ULONG bufferChars) override {
    return ::CM_Get_Device_IDW(node, buffer, bufferChars, 0);
  }

  HANDLE CreateFile(const wchar_t* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags) override {
    return ::CreateFileW(path, access, shareMode, nullptr, disposition, flags, nullptr);
  }
  // Windows declares the input as non-const, hence the cast. As no OVERLAPPED is passed,
  // bytesReturned must not be null.
  BOOL DeviceIoControl(HANDLE device, DWORD controlCode, const void* input, DWORD inputSize, void* output,
                       DWORD outputSize, DWORD* bytesReturned) override {
    return ::DeviceIoControl(device, controlCode, const_cast<void*>(input), inputSize, output, outputSize,
                             bytesReturned, nullptr);
  }
  BOOL CloseHandle(HANDLE handle) override { return ::CloseHandle(handle); }

  DWORD GetLogicalDrives() override { return ::GetLogicalDrives(); }
  UINT GetDriveType(const wchar_t* root) override { return ::GetDriveTypeW(root); }
  DWORD QueryDosDevice(const wchar_t* deviceName, wchar_t* target, DWORD targetChars) override {
    return ::QueryDosDeviceW(deviceName, target, targetChars);
  }
  BOOL GetVolumeInformation(const wchar_t* root, wchar_t* label, DWORD labelChars) override {
    return ::GetVolumeInformationW(root, label, labelChars, nullptr, nullptr, nullptr, nullptr, 0);
  }

  HANDLE FindFirstVolume(wchar_t* volumeName, DWORD nameChars) override {
    return ::FindFirstVolumeW(volumeName, nameChars);
  }
  BOOL FindNextVolume(HANDLE find, wchar_t* volumeName, DWORD nameChars) override {
    return ::FindNextVolumeW(find, volumeName, nameChars);
  }
  BOOL FindVolumeClose(HANDLE find) override { return ::FindVolumeClose(find); }
  // On success pathNames holds several strings one after another, closed by an extra null. A
  // buffer too small fails with ERROR_MORE_DATA, and returnedChars then tells the size needed.
  BOOL GetVolumePathNamesForVolumeName(const wchar_t* volumeName, wchar_t* pathNames, DWORD pathNamesChars,
                                       DWORD* returnedChars) override {
    return ::GetVolumePathNamesForVolumeNameW(volumeName, pathNames, pathNamesChars, returnedChars);
  }

  HDEVNOTIFY RegisterDeviceNotification(HWND recipient, const DEV_BROADCAST_DEVICEINTERFACE_W* filter,
                                        DWORD flags) override {
    return ::RegisterDeviceNotificationW(recipient, const_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(filter), flags);
  }
  BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) override {
    return ::UnregisterDeviceNotification(notification);
  }
};

Win32DeviceIo win32Devices;
std::atomic<DeviceIo*> replacement{nullptr};

}  // namespace

DeviceIo& Devices() {
  // Loaded once, so that the null test and the use see the same pointer even when another thread
  // replaces it in between.
  DeviceIo* devices = replacement.load();
  return devices ? *devices : win32Devices;
}

// Only the pointer is kept, so the object must outlive its use; null brings the Windows object
// back.
void SetDevicesForTesting(DeviceIo* devices) { replacement.store(devices); }

bool UsingWindowsDevices() { return replacement.load() == nullptr; }

}  // namespace platform
