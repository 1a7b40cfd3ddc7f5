// The seam for the device layer: device-setup enumeration, opening disks and volumes, their I/O control
// codes, and the drive-letter queries. The program uses the Win32 pass-through; tests install a simulated
// machine whose disks answer with the same byte layouts and error codes as Windows.
#pragma once

#include <windows.h>
// setupapi.h and cfgmgr32.h need the basic Windows types first.
#include <cfgmgr32.h>
#include <dbt.h>
#include <setupapi.h>

namespace platform {

// GUID_DEVINTERFACE_DISK, spelt out so that no translation unit needs initguid.h.
inline constexpr GUID kDiskInterfaceClass = {
    0x53f56307, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

// Every member has the signature and the failure convention of the Win32 function it is named after
// (results, out-parameters and the thread's last error).
class DeviceIo {
 public:
  virtual ~DeviceIo() = default;

  // Device setup.
  virtual HDEVINFO GetClassDevs(const GUID* classGuid, DWORD flags) = 0;
  virtual BOOL EnumDeviceInterfaces(HDEVINFO set, const GUID* interfaceClass, DWORD memberIndex,
                                    SP_DEVICE_INTERFACE_DATA* interfaceData) = 0;
  virtual BOOL GetDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData,
                                        SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                        DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfo) = 0;
  virtual BOOL GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo, DWORD property, DWORD* valueType,
                                         BYTE* buffer, DWORD bufferSize, DWORD* requiredSize) = 0;
  virtual BOOL GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo, wchar_t* buffer, DWORD bufferChars,
                                   DWORD* requiredChars) = 0;
  virtual BOOL DestroyDeviceInfoList(HDEVINFO set) = 0;

  // The device tree: the parent of a device node and a node's instance id (CM_Get_Parent,
  // CM_Get_Device_IDW), used to find the USB device a disk belongs to.
  virtual CONFIGRET GetParentDevNode(DEVINST* parent, DEVINST child) = 0;
  virtual CONFIGRET GetDevNodeId(DEVINST node, wchar_t* buffer, ULONG bufferChars) = 0;

  // Disks and volumes.
  virtual HANDLE CreateFile(const wchar_t* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags) = 0;
  virtual BOOL DeviceIoControl(HANDLE device, DWORD controlCode, const void* input, DWORD inputSize, void* output,
                               DWORD outputSize, DWORD* bytesReturned) = 0;
  virtual BOOL CloseHandle(HANDLE handle) = 0;

  // Drive letters.
  virtual DWORD GetLogicalDrives() = 0;
  virtual UINT GetDriveType(const wchar_t* root) = 0;
  virtual DWORD QueryDosDevice(const wchar_t* deviceName, wchar_t* target, DWORD targetChars) = 0;
  virtual BOOL GetVolumeInformation(const wchar_t* root, wchar_t* label, DWORD labelChars) = 0;

  // Volumes by name ("\\?\Volume{GUID}\"), also those without a letter: FindFirstVolumeW, FindNextVolumeW,
  // FindVolumeClose, and the letters and folders a volume is mounted at (GetVolumePathNamesForVolumeNameW).
  virtual HANDLE FindFirstVolume(wchar_t* volumeName, DWORD nameChars) = 0;
  virtual BOOL FindNextVolume(HANDLE find, wchar_t* volumeName, DWORD nameChars) = 0;
  virtual BOOL FindVolumeClose(HANDLE find) = 0;
  virtual BOOL GetVolumePathNamesForVolumeName(const wchar_t* volumeName, wchar_t* pathNames, DWORD pathNamesChars,
                                               DWORD* returnedChars) = 0;

  // Device-interface notifications to a window (RegisterDeviceNotificationW with a
  // DEV_BROADCAST_DEVICEINTERFACE_W filter, UnregisterDeviceNotification). Volume notifications need no
  // registration: they go to every top-level window.
  virtual HDEVNOTIFY RegisterDeviceNotification(HWND recipient, const DEV_BROADCAST_DEVICEINTERFACE_W* filter,
                                                DWORD flags) = 0;
  virtual BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) = 0;
};

// The process-wide device layer: Windows' own unless a test has replaced it.
DeviceIo& Devices();

// Replaces the process-wide device layer (none restores Windows'). For tests only; the caller keeps
// ownership and must outlive every use.
void SetDevicesForTesting(DeviceIo* devices);

// True while the device layer is Windows' own: handles that other code opens on real disks are then
// handles of this layer too.
bool UsingWindowsDevices();

// Owner of a handle opened through the device layer: closes it through the same layer, so that the
// simulated machine sees every close.
class DeviceHandle {
 public:
  DeviceHandle() noexcept = default;
  DeviceHandle(DeviceIo& io, HANDLE handle) noexcept : io_(&io), handle_(handle) {}
  ~DeviceHandle() { reset(); }
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;
  DeviceHandle(DeviceHandle&& other) noexcept : io_(other.io_), handle_(other.handle_) {
    other.handle_ = INVALID_HANDLE_VALUE;
  }
  DeviceHandle& operator=(DeviceHandle&& other) noexcept {
    if (this != &other) {
      reset();
      io_ = other.io_;
      handle_ = other.handle_;
      other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }

  HANDLE get() const noexcept { return handle_; }
  explicit operator bool() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
  void reset() noexcept {
    if (handle_ != INVALID_HANDLE_VALUE && io_) io_->CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  DeviceIo* io_ = nullptr;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Owner of a device-notification registration: unregisters through the layer that registered it.
class DeviceNotification {
 public:
  DeviceNotification() noexcept = default;
  DeviceNotification(DeviceIo& io, HDEVNOTIFY notification) noexcept : io_(&io), notification_(notification) {}
  ~DeviceNotification() { reset(); }
  DeviceNotification(const DeviceNotification&) = delete;
  DeviceNotification& operator=(const DeviceNotification&) = delete;
  DeviceNotification(DeviceNotification&& other) noexcept : io_(other.io_), notification_(other.notification_) {
    other.notification_ = nullptr;
  }
  DeviceNotification& operator=(DeviceNotification&& other) noexcept {
    if (this != &other) {
      reset();
      io_ = other.io_;
      notification_ = other.notification_;
      other.notification_ = nullptr;
    }
    return *this;
  }

  explicit operator bool() const noexcept { return notification_ != nullptr; }
  void reset() noexcept {
    if (notification_ && io_) io_->UnregisterDeviceNotification(notification_);
    notification_ = nullptr;
  }

 private:
  DeviceIo* io_ = nullptr;
  HDEVNOTIFY notification_ = nullptr;
};

// Owner of a device information set.
class DeviceInfoSet {
 public:
  DeviceInfoSet(DeviceIo& io, HDEVINFO set) noexcept : io_(io), set_(set) {}
  ~DeviceInfoSet() {
    if (set_ != INVALID_HANDLE_VALUE) io_.DestroyDeviceInfoList(set_);
  }
  DeviceInfoSet(const DeviceInfoSet&) = delete;
  DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

  HDEVINFO get() const noexcept { return set_; }
  explicit operator bool() const noexcept { return set_ != INVALID_HANDLE_VALUE; }

 private:
  DeviceIo& io_;
  HDEVINFO set_;
};

}  // namespace platform
