// A simulated machine behind the device layer: disks with their setup data, descriptors and geometry,
// and volumes, that answer every query with the byte layouts and error codes of Windows. Disks can be
// plugged and pulled from any thread while the program runs; open handles and device information sets
// are counted so that tests can check for leaks.
//
// A disk may be backed by an image file: the engine then erases that file instead of a disk (the
// machine names it as the disk's image, platform/disk_images.h), and a new partition table written to
// the disk is written into the file as Windows would write it to the disk. A new partition table gives
// the disk new volumes once the disk's properties are updated; like Windows' volumes they show up a
// moment later, and with a free letter unless the disk is told otherwise.
#pragma once

#include <windows.h>
#include <winioctl.h>
// ntddscsi.h needs winioctl.h first.
#include <ntddscsi.h>

#include <cstddef>
#include <cstdint>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_io.h"
#include "platform/disk_images.h"

namespace simulated {

// The queries a test can make fail, each with the Windows error code it should fail with.
enum class DiskQuery {
  InterfaceDetail,  // SetupDiGetDeviceInterfaceDetailW
  RemovalPolicy,    // SetupDiGetDeviceRegistryPropertyW(SPDRP_REMOVAL_POLICY)
  InstanceId,       // SetupDiGetDeviceInstanceIdW
  Parent,           // CM_Get_Parent from the disk's node (the error is a CONFIGRET)
  Open,             // CreateFileW with any access
  OpenForRead,      // CreateFileW with read or write access
  DeviceNumber,     // IOCTL_STORAGE_GET_DEVICE_NUMBER
  Descriptor,       // IOCTL_STORAGE_QUERY_PROPERTY, device property
  PartitionInfo,    // IOCTL_DISK_GET_PARTITION_INFO
  Geometry,         // IOCTL_DISK_GET_DRIVE_GEOMETRY
};

struct Volume {
  wchar_t letter = L'E';  // 0: the volume has no letter
  UINT driveType = DRIVE_REMOVABLE;
  std::wstring dosDevice = L"\\Device\\HarddiskVolume10";
  // The label GetVolumeInformationW gives; none makes it fail (an unreadable file system).
  std::optional<std::wstring> label;
  // What IOCTL_STORAGE_GET_DEVICE_NUMBER answers on the volume: its device type and the number of the
  // disk it lies on. For volumes of a plugged disk the number is the disk's.
  DWORD deviceType = FILE_DEVICE_DISK;
  std::optional<DWORD> diskNumber;
  DWORD partitionNumber = 1;
  // A volume spanning disks answers the device-number query with an error and lists every disk in its
  // extents; empty means one extent on diskNumber.
  std::vector<DWORD> spannedDisks;
  bool openFails = false;
  // The volume's name, as FindFirstVolumeW gives it without its trailing backslash; Plug gives every
  // volume without one a name of its own.
  std::wstring name;
  // Where the volume lies on its disk (its extent); a length of 0 means to the end of the disk.
  LONGLONG offset = 1024 * 1024;
  LONGLONG length = 0;
  // FindFirstVolumeW calls that still miss the volume: one that has just arrived is not mounted yet.
  int hiddenScans = 0;
};

struct Disk {
  std::wstring interfacePath;
  std::wstring instanceId;
  // Instance ids of the nodes above the disk, nearest first (for a USB stick: its USB device).
  std::vector<std::wstring> ancestorIds;
  DWORD removalPolicy = CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL;
  // Descriptor texts as the device gives them, single-byte; none leaves the offset 0.
  std::optional<std::string> vendor;
  std::optional<std::string> product;
  std::optional<std::string> revision;
  std::optional<std::string> serial;
  bool removableMedia = true;
  STORAGE_BUS_TYPE busType = BusTypeUsb;
  LONGLONG length = 0;
  DISK_GEOMETRY geometry{};
  DWORD deviceNumber = 0;
  // Logical sector size of the access-alignment descriptor; 0 means the device does not support it.
  DWORD logicalSectorSize = 0;
  std::optional<SCSI_ADDRESS> scsiAddress;
  std::vector<Volume> volumes;
  std::map<DiskQuery, DWORD> failures;
  // The image file that backs the disk (a Windows path), or empty: the engine erases this file.
  std::wstring imageFile;
  // Volumes made by a new partition table get the first free letter from D on (else none), and are
  // missed by this many volume enumerations after they arrived.
  bool lettersForNewVolumes = true;
  int newVolumeHiddenScans = 1;
};

// A USB flash stick with one volume: interface path and instance id in the form Windows builds them
// from the vendor, product and serial texts.
Disk UsbStick(DWORD deviceNumber, const std::string& serial, LONGLONG length, wchar_t letter,
              std::optional<std::wstring> label = L"STICK");
// The internal disk that holds Windows (C: on disk 0, SATA, no removal expected).
Disk SystemDisk();

class SimulatedMachine final : public platform::DeviceIo, public platform::DiskImages {
 public:
  // Installs itself as the process-wide device layer and image files for its lifetime.
  SimulatedMachine();
  ~SimulatedMachine() override;
  SimulatedMachine(const SimulatedMachine&) = delete;
  SimulatedMachine& operator=(const SimulatedMachine&) = delete;

  // Plugs a disk with its volumes; the result identifies it for Pull and SetFailure.
  int Plug(Disk disk);
  void Pull(int diskId);
  // The lowest device number no plugged disk has: the one Windows gives the next disk.
  DWORD FreeDeviceNumber() const;
  // The first letter from D on that no volume has, or 0.
  wchar_t FreeLetter() const;
  // A volume on no plugged disk (a CD or floppy drive, a network drive).
  void AddVolume(Volume volume);
  void SetFailure(int diskId, DiskQuery query, DWORD error);
  void SetVolumeLabel(wchar_t letter, std::optional<std::wstring> label);
  // The label of the volume at `root` ("E:\" or "\\?\Volume{GUID}\"), as a format gives a volume a file
  // system; false when no volume is there.
  bool SetVolumeLabelAt(const std::wstring& root, std::optional<std::wstring> label);
  // A new descriptor serial for a plugged disk (none leaves the descriptor without one).
  void SetSerialNumber(int diskId, std::optional<std::string> serial);
  // The plugged disk whose descriptor has that serial, or none.
  std::optional<int> DiskWithSerial(const std::string& serial) const;
  // The disk as it is now (its volumes included), or none once pulled.
  std::optional<Disk> DiskState(int diskId) const;
  // Makes SetupDiGetClassDevsW fail with `error` (0 lets it succeed again).
  void FailDeviceInfoSets(DWORD error);
  // While held, SetupDiGetClassDevsW waits: a test can keep a discovery pass running. WaitForHeldCaller
  // returns once a caller is waiting (false after the timeout).
  void HoldDeviceInfoSets();
  void ReleaseDeviceInfoSets();
  bool WaitForHeldCaller(DWORD timeoutMilliseconds);

  std::size_t OpenHandleCount() const;
  std::size_t NotificationRegistrationCount() const;
  std::size_t OpenDeviceInfoSetCount() const;
  // How many device information sets were asked for so far: one per discovery pass.
  int DeviceInfoSetRequests() const;

  // platform::DeviceIo
  HDEVINFO GetClassDevs(const GUID* classGuid, DWORD flags) override;
  BOOL EnumDeviceInterfaces(HDEVINFO set, const GUID* interfaceClass, DWORD memberIndex,
                            SP_DEVICE_INTERFACE_DATA* interfaceData) override;
  BOOL GetDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData,
                                SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize, DWORD* requiredSize,
                                SP_DEVINFO_DATA* deviceInfo) override;
  BOOL GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo, DWORD property, DWORD* valueType,
                                 BYTE* buffer, DWORD bufferSize, DWORD* requiredSize) override;
  BOOL GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo, wchar_t* buffer, DWORD bufferChars,
                           DWORD* requiredChars) override;
  BOOL DestroyDeviceInfoList(HDEVINFO set) override;
  CONFIGRET GetParentDevNode(DEVINST* parent, DEVINST child) override;
  CONFIGRET GetDevNodeId(DEVINST node, wchar_t* buffer, ULONG bufferChars) override;
  HANDLE CreateFile(const wchar_t* path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags) override;
  BOOL DeviceIoControl(HANDLE device, DWORD controlCode, const void* input, DWORD inputSize, void* output,
                       DWORD outputSize, DWORD* bytesReturned) override;
  BOOL CloseHandle(HANDLE handle) override;
  DWORD GetLogicalDrives() override;
  UINT GetDriveType(const wchar_t* root) override;
  DWORD QueryDosDevice(const wchar_t* deviceName, wchar_t* target, DWORD targetChars) override;
  BOOL GetVolumeInformation(const wchar_t* root, wchar_t* label, DWORD labelChars) override;
  HANDLE FindFirstVolume(wchar_t* volumeName, DWORD nameChars) override;
  BOOL FindNextVolume(HANDLE find, wchar_t* volumeName, DWORD nameChars) override;
  BOOL FindVolumeClose(HANDLE find) override;
  BOOL GetVolumePathNamesForVolumeName(const wchar_t* volumeName, wchar_t* pathNames, DWORD pathNamesChars,
                                       DWORD* returnedChars) override;
  HDEVNOTIFY RegisterDeviceNotification(HWND recipient, const DEV_BROADCAST_DEVICEINTERFACE_W* filter,
                                        DWORD flags) override;
  BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) override;

  // platform::DiskImages
  std::wstring ImageFileOf(DWORD deviceNumber) override;

 private:
  struct PluggedDisk {
    Disk disk;
    DEVINST node = 0;
    // The partition table last written (DRIVE_LAYOUT_INFORMATION_EX bytes); empty for a disk that has
    // never been given one. Its volumes follow at the next update of the disk's properties.
    std::vector<BYTE> layout;
    bool layoutPending = false;
  };
  // What a device information set remembers of a disk: Windows takes the setup data when the set is
  // built, so a set still enumerates a disk that has been pulled since.
  struct SetMember {
    int diskId = 0;
    std::wstring interfacePath;
    std::wstring instanceId;
    DWORD removalPolicy = 0;
    DEVINST node = 0;
    std::map<DiskQuery, DWORD> failures;
  };
  struct OpenObject {
    int diskId = 0;           // the disk, or 0 for a volume
    std::wstring volumeName;  // the volume, or empty for a disk
    DWORD access = 0;
  };
  struct VolumeSearch {
    std::vector<std::wstring> names;  // with their trailing backslashes
    std::size_t next = 0;
  };

  struct Registration {
    HWND window = nullptr;
    GUID interfaceClass{};
    bool allClasses = false;  // DEVICE_NOTIFY_ALL_INTERFACE_CLASSES
  };

  // Sends the disk's arrival or removal messages (no lock held).
  void announce(const Disk& disk, WPARAM event);
  const SetMember* memberOf(HDEVINFO set, const SP_DEVINFO_DATA* deviceInfo) const;
  const Volume* findVolume(wchar_t letter) const;
  const Volume* findVolumeByName(const std::wstring& name) const;
  Volume* findVolumeAt(const std::wstring& root);
  const Disk* diskOfVolume(const Volume& volume) const;
  void nameVolumes(Disk& disk);
  wchar_t freeLetter() const;
  BOOL diskControl(PluggedDisk& plugged, DWORD controlCode, const void* input, DWORD inputSize, void* output,
                   DWORD outputSize, DWORD* bytesReturned);
  BOOL createDisk(PluggedDisk& plugged, const void* input, DWORD inputSize);
  BOOL setLayout(PluggedDisk& plugged, const void* input, DWORD inputSize);
  void updateProperties(PluggedDisk& plugged);
  BOOL volumeControl(const Volume& volume, DWORD controlCode, void* output, DWORD outputSize,
                     DWORD* bytesReturned) const;

  mutable std::mutex mutex_;
  std::condition_variable holdChanged_;
  bool holding_ = false;
  int heldCallers_ = 0;
  int setRequests_ = 0;
  int nextDiskId_ = 1;
  DWORD setFailure_ = 0;
  DEVINST nextNode_ = 0x100;
  std::uintptr_t nextHandle_ = 0x5000;
  std::map<int, PluggedDisk> disks_;
  std::vector<Volume> looseVolumes_;
  std::map<std::uintptr_t, std::vector<SetMember>> sets_;
  std::map<std::uintptr_t, OpenObject> handles_;
  std::map<std::uintptr_t, VolumeSearch> volumeSearches_;
  std::map<std::uintptr_t, Registration> registrations_;
  unsigned nextVolumeName_ = 1;
  // Every node the machine ever created, with its id and parent (0 for the top of a chain), so that a
  // pulled disk's nodes answer "no such node" instead of another disk's data.
  struct Node {
    std::wstring id;
    DEVINST parent = 0;
    int diskId = 0;
  };
  std::map<DEVINST, Node> nodes_;
};

}  // namespace simulated
