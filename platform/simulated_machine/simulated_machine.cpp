#include "platform/simulated_machine/simulated_machine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwctype>

namespace simulated {
namespace {

// Win32 error codes the kernel's status codes turn into for these requests.
constexpr DWORD kErrorDeviceGone = ERROR_DEV_NOT_EXIST;         // STATUS_DEVICE_DOES_NOT_EXIST
constexpr DWORD kErrorLengthMismatch = ERROR_BAD_LENGTH;        // STATUS_INFO_LENGTH_MISMATCH
constexpr DWORD kErrorUnsupported = ERROR_NOT_SUPPORTED;        // STATUS_NOT_SUPPORTED
constexpr DWORD kErrorUnknownRequest = ERROR_INVALID_FUNCTION;  // STATUS_INVALID_DEVICE_REQUEST

constexpr GUID kDiskDriveClass = {0x4d36e967, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

BOOL fail(DWORD error) {
  ::SetLastError(error);
  return FALSE;
}

bool equalNoCase(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The instance-id form of a descriptor text: blanks become underscores, trailing blanks go.
std::wstring idText(const std::string& text) {
  std::wstring out = widen(text);
  while (!out.empty() && out.back() == L' ') out.pop_back();
  std::replace(out.begin(), out.end(), L' ', L'_');
  return out;
}

// The access an I/O control code demands of the handle (the two bits at 14 of CTL_CODE).
bool accessAllows(DWORD handleAccess, DWORD controlCode) {
  DWORD required = (controlCode >> 14) & 3;
  bool canRead = (handleAccess & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
  bool canWrite = (handleAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)) != 0;
  if ((required & FILE_READ_ACCESS) && !canRead) return false;
  if ((required & FILE_WRITE_ACCESS) && !canWrite) return false;
  return true;
}

// Copies a fixed-size answer, or fails as the storage drivers do when the caller's buffer is too small.
template <typename T>
BOOL answer(const T& value, void* output, DWORD outputSize, DWORD* bytesReturned) {
  if (output == nullptr || outputSize < sizeof(T)) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(output, &value, sizeof(T));
  if (bytesReturned) *bytesReturned = sizeof(T);
  return TRUE;
}

// STORAGE_DEVICE_DESCRIPTOR as the disk class driver builds it: the fixed part, the raw inquiry data,
// then the NUL-terminated texts, each found by its offset from the start (0 when absent).
std::vector<BYTE> buildDescriptor(const Disk& disk) {
  constexpr DWORD kRawInquiryLength = 36;
  const DWORD rawOffset = offsetof(STORAGE_DEVICE_DESCRIPTOR, RawDeviceProperties);
  std::vector<BYTE> bytes(rawOffset + kRawInquiryLength, 0);
  auto appendText = [&bytes](const std::optional<std::string>& text) -> DWORD {
    if (!text) return 0;
    DWORD offset = static_cast<DWORD>(bytes.size());
    bytes.insert(bytes.end(), text->begin(), text->end());
    bytes.push_back(0);
    return offset;
  };
  STORAGE_DEVICE_DESCRIPTOR fixed{};
  fixed.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
  fixed.DeviceType = 0;  // direct-access block device
  fixed.RemovableMedia = disk.removableMedia ? TRUE : FALSE;
  fixed.VendorIdOffset = appendText(disk.vendor);
  fixed.ProductIdOffset = appendText(disk.product);
  fixed.ProductRevisionOffset = appendText(disk.revision);
  fixed.SerialNumberOffset = appendText(disk.serial);
  fixed.BusType = disk.busType;
  fixed.RawPropertiesLength = kRawInquiryLength;
  fixed.Size = static_cast<DWORD>(bytes.size());
  std::memcpy(bytes.data(), &fixed, rawOffset);
  // Standard inquiry data: vendor at 8 (8 bytes), product at 16 (16 bytes), revision at 32 (4 bytes).
  auto inquiryField = [&](const std::optional<std::string>& text, DWORD at, DWORD width) {
    std::string field = text.value_or(std::string());
    field.resize(width, ' ');
    std::memcpy(bytes.data() + rawOffset + at, field.data(), width);
  };
  inquiryField(disk.vendor, 8, 8);
  inquiryField(disk.product, 16, 16);
  inquiryField(disk.revision, 32, 4);
  return bytes;
}

}  // namespace

Disk UsbStick(DWORD deviceNumber, const std::string& serial, LONGLONG length, wchar_t letter,
              std::optional<std::wstring> label) {
  Disk disk;
  disk.vendor = "Generic ";
  disk.product = "Flash Disk      ";
  disk.revision = "8.07";
  disk.serial = serial;
  disk.instanceId = L"USBSTOR\\DISK&VEN_" + idText(*disk.vendor) + L"&PROD_" + idText(*disk.product) + L"&REV_" +
                    idText(*disk.revision) + L"\\" + widen(serial) + L"&0";
  std::wstring path = disk.instanceId;
  std::replace(path.begin(), path.end(), L'\\', L'#');
  disk.interfacePath = lower(L"\\\\?\\" + path + L"#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
  disk.ancestorIds = {L"USB\\VID_ABCD&PID_1234\\" + widen(serial), L"USB\\ROOT_HUB30\\4&2B3C4D5E&0&0",
                      L"PCI\\VEN_8086&DEV_A36D&SUBSYS_00000000&REV_10\\3&11583659&0&A0"};
  disk.removalPolicy = CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL;
  disk.removableMedia = true;
  disk.busType = BusTypeUsb;
  disk.length = length;
  disk.geometry.BytesPerSector = 512;
  disk.geometry.SectorsPerTrack = 63;
  disk.geometry.TracksPerCylinder = 255;
  disk.geometry.Cylinders.QuadPart = length / (255LL * 63 * 512);
  disk.geometry.MediaType = RemovableMedia;
  disk.deviceNumber = deviceNumber;
  disk.scsiAddress = SCSI_ADDRESS{sizeof(SCSI_ADDRESS), static_cast<UCHAR>(2 + deviceNumber), 0, 0, 0};
  Volume volume;
  volume.letter = letter;
  volume.label = std::move(label);
  volume.dosDevice = L"\\Device\\HarddiskVolume" + std::to_wstring(20 + deviceNumber);
  disk.volumes.push_back(volume);
  return disk;
}

Disk SystemDisk() {
  Disk disk;
  disk.vendor = "ATA     ";
  disk.product = "System SSD      ";
  disk.revision = "1.0 ";
  disk.serial = "S3Z9NB0K123456";
  disk.instanceId = L"SCSI\\DISK&VEN_ATA&PROD_SYSTEM_SSD\\4&1A2B3C4D&0&000000";
  disk.interfacePath =
      L"\\\\?\\scsi#disk&ven_ata&prod_system_ssd#4&1a2b3c4d&0&000000#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
  disk.ancestorIds = {L"PCI\\VEN_8086&DEV_A352&SUBSYS_00000000&REV_10\\3&11583659&0&B8"};
  disk.removalPolicy = CM_REMOVAL_POLICY_EXPECT_NO_REMOVAL;
  disk.removableMedia = false;
  disk.busType = BusTypeSata;
  disk.length = 256LL * 1000 * 1000 * 1000;
  disk.geometry = {{{static_cast<DWORD>(disk.length / (255LL * 63 * 512)), 0}}, FixedMedia, 255, 63, 512};
  disk.deviceNumber = 0;
  disk.logicalSectorSize = 512;
  disk.scsiAddress = SCSI_ADDRESS{sizeof(SCSI_ADDRESS), 0, 0, 0, 0};
  Volume system;
  system.letter = L'C';
  system.driveType = DRIVE_FIXED;
  system.label = L"System";
  system.dosDevice = L"\\Device\\HarddiskVolume2";
  system.partitionNumber = 2;
  disk.volumes.push_back(system);
  return disk;
}

SimulatedMachine::SimulatedMachine() { platform::SetDevicesForTesting(this); }
SimulatedMachine::~SimulatedMachine() { platform::SetDevicesForTesting(nullptr); }

int SimulatedMachine::Plug(Disk disk) {
  std::lock_guard guard(mutex_);
  int id = nextDiskId_++;
  for (Volume& volume : disk.volumes) volume.diskNumber = disk.deviceNumber;
  // The disk's node and its ancestors, nearest first; each ancestor chain is the disk's own.
  DEVINST node = nextNode_++;
  nodes_[node] = {disk.instanceId, 0, id};
  DEVINST child = node;
  for (const std::wstring& ancestorId : disk.ancestorIds) {
    DEVINST parent = nextNode_++;
    nodes_[parent] = {ancestorId, 0, id};
    nodes_[child].parent = parent;
    child = parent;
  }
  disks_[id] = {std::move(disk), node};
  return id;
}

void SimulatedMachine::Pull(int diskId) {
  std::lock_guard guard(mutex_);
  disks_.erase(diskId);
  std::erase_if(nodes_, [diskId](const auto& entry) { return entry.second.diskId == diskId; });
}

void SimulatedMachine::AddVolume(Volume volume) {
  std::lock_guard guard(mutex_);
  looseVolumes_.push_back(std::move(volume));
}

void SimulatedMachine::SetFailure(int diskId, DiskQuery query, DWORD error) {
  std::lock_guard guard(mutex_);
  auto found = disks_.find(diskId);
  if (found != disks_.end()) found->second.disk.failures[query] = error;
}

void SimulatedMachine::SetVolumeLabel(wchar_t letter, std::optional<std::wstring> label) {
  std::lock_guard guard(mutex_);
  for (auto& [id, plugged] : disks_)
    for (Volume& volume : plugged.disk.volumes)
      if (volume.letter == letter) volume.label = label;
  for (Volume& volume : looseVolumes_)
    if (volume.letter == letter) volume.label = label;
}

void SimulatedMachine::FailDeviceInfoSets(DWORD error) {
  std::lock_guard guard(mutex_);
  setFailure_ = error;
}

void SimulatedMachine::HoldDeviceInfoSets() {
  std::lock_guard guard(mutex_);
  holding_ = true;
}

void SimulatedMachine::ReleaseDeviceInfoSets() {
  {
    std::lock_guard guard(mutex_);
    holding_ = false;
  }
  holdChanged_.notify_all();
}

bool SimulatedMachine::WaitForHeldCaller(DWORD timeoutMilliseconds) {
  std::unique_lock lock(mutex_);
  return holdChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                               [this] { return heldCallers_ > 0; });
}

std::size_t SimulatedMachine::OpenHandleCount() const {
  std::lock_guard guard(mutex_);
  return handles_.size();
}

int SimulatedMachine::DeviceInfoSetRequests() const {
  std::lock_guard guard(mutex_);
  return setRequests_;
}

std::size_t SimulatedMachine::OpenDeviceInfoSetCount() const {
  std::lock_guard guard(mutex_);
  return sets_.size();
}

// ---- device setup ----

HDEVINFO SimulatedMachine::GetClassDevs(const GUID* classGuid, DWORD flags) {
  std::unique_lock guard(mutex_);
  ++setRequests_;
  if (holding_) {
    ++heldCallers_;
    holdChanged_.notify_all();
    holdChanged_.wait(guard, [this] { return !holding_; });
    --heldCallers_;
  }
  if (setFailure_ != 0) {
    ::SetLastError(setFailure_);
    return INVALID_HANDLE_VALUE;
  }
  if (classGuid == nullptr && !(flags & DIGCF_ALLCLASSES)) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::vector<SetMember> members;
  bool disks = (flags & DIGCF_DEVICEINTERFACE) && classGuid && ::IsEqualGUID(*classGuid, platform::kDiskInterfaceClass);
  if (disks) {
    for (const auto& [id, plugged] : disks_)
      members.push_back({id, plugged.disk.interfacePath, plugged.disk.instanceId, plugged.disk.removalPolicy,
                         plugged.node, plugged.disk.failures});
  }
  std::uintptr_t handle = nextHandle_;
  nextHandle_ += 4;
  sets_[handle] = std::move(members);
  return reinterpret_cast<HDEVINFO>(handle);
}

BOOL SimulatedMachine::EnumDeviceInterfaces(HDEVINFO set, const GUID* interfaceClass, DWORD memberIndex,
                                            SP_DEVICE_INTERFACE_DATA* interfaceData) {
  std::lock_guard guard(mutex_);
  auto found = sets_.find(reinterpret_cast<std::uintptr_t>(set));
  if (found == sets_.end()) return fail(ERROR_INVALID_HANDLE);
  if (interfaceData == nullptr || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
    return fail(ERROR_INVALID_USER_BUFFER);
  if (interfaceClass == nullptr || !::IsEqualGUID(*interfaceClass, platform::kDiskInterfaceClass) ||
      memberIndex >= found->second.size())
    return fail(ERROR_NO_MORE_ITEMS);
  interfaceData->InterfaceClassGuid = platform::kDiskInterfaceClass;
  interfaceData->Flags = SPINT_ACTIVE;
  interfaceData->Reserved = memberIndex + 1;  // which member; 0 would mean "not from this set"
  return TRUE;
}

BOOL SimulatedMachine::GetDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* interfaceData,
                                                SP_DEVICE_INTERFACE_DETAIL_DATA_W* detail, DWORD detailSize,
                                                DWORD* requiredSize, SP_DEVINFO_DATA* deviceInfo) {
  std::lock_guard guard(mutex_);
  auto found = sets_.find(reinterpret_cast<std::uintptr_t>(set));
  if (found == sets_.end()) return fail(ERROR_INVALID_HANDLE);
  if (interfaceData == nullptr || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA) ||
      interfaceData->Reserved == 0 || interfaceData->Reserved > found->second.size())
    return fail(ERROR_INVALID_PARAMETER);
  const SetMember& member = found->second[interfaceData->Reserved - 1];
  if (auto failure = member.failures.find(DiskQuery::InterfaceDetail); failure != member.failures.end())
    return fail(failure->second);
  const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                          (member.interfacePath.size() + 1) * sizeof(wchar_t));
  if (detail == nullptr && detailSize != 0) return fail(ERROR_INVALID_USER_BUFFER);
  if (detail != nullptr && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
    return fail(ERROR_INVALID_USER_BUFFER);
  if (deviceInfo != nullptr && deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA)) return fail(ERROR_INVALID_USER_BUFFER);
  if (detail == nullptr || detailSize < needed) {
    if (requiredSize) *requiredSize = needed;
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(detail->DevicePath, member.interfacePath.c_str(), (member.interfacePath.size() + 1) * sizeof(wchar_t));
  if (requiredSize) *requiredSize = needed;
  if (deviceInfo) {
    deviceInfo->ClassGuid = kDiskDriveClass;
    deviceInfo->DevInst = member.node;
    deviceInfo->Reserved = interfaceData->Reserved;
  }
  return TRUE;
}

const SimulatedMachine::SetMember* SimulatedMachine::memberOf(HDEVINFO set, const SP_DEVINFO_DATA* deviceInfo) const {
  auto found = sets_.find(reinterpret_cast<std::uintptr_t>(set));
  if (found == sets_.end() || deviceInfo == nullptr || deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA) ||
      deviceInfo->Reserved == 0 || deviceInfo->Reserved > found->second.size())
    return nullptr;
  return &found->second[deviceInfo->Reserved - 1];
}

BOOL SimulatedMachine::GetDeviceRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo, DWORD property,
                                                 DWORD* valueType, BYTE* buffer, DWORD bufferSize,
                                                 DWORD* requiredSize) {
  std::lock_guard guard(mutex_);
  if (sets_.find(reinterpret_cast<std::uintptr_t>(set)) == sets_.end()) return fail(ERROR_INVALID_HANDLE);
  const SetMember* member = memberOf(set, deviceInfo);
  if (member == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (property != SPDRP_REMOVAL_POLICY) return fail(ERROR_INVALID_DATA);  // a property the device lacks
  if (auto failure = member->failures.find(DiskQuery::RemovalPolicy); failure != member->failures.end())
    return fail(failure->second);
  if (requiredSize) *requiredSize = sizeof(DWORD);
  if (valueType) *valueType = REG_DWORD;
  if (buffer == nullptr || bufferSize < sizeof(DWORD)) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, &member->removalPolicy, sizeof(DWORD));
  return TRUE;
}

BOOL SimulatedMachine::GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA* deviceInfo, wchar_t* buffer,
                                           DWORD bufferChars, DWORD* requiredChars) {
  std::lock_guard guard(mutex_);
  if (sets_.find(reinterpret_cast<std::uintptr_t>(set)) == sets_.end()) return fail(ERROR_INVALID_HANDLE);
  const SetMember* member = memberOf(set, deviceInfo);
  if (member == nullptr) return fail(ERROR_INVALID_PARAMETER);
  if (auto failure = member->failures.find(DiskQuery::InstanceId); failure != member->failures.end())
    return fail(failure->second);
  const DWORD needed = static_cast<DWORD>(member->instanceId.size() + 1);
  if (requiredChars) *requiredChars = needed;
  if (buffer == nullptr || bufferChars < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, member->instanceId.c_str(), needed * sizeof(wchar_t));
  return TRUE;
}

BOOL SimulatedMachine::DestroyDeviceInfoList(HDEVINFO set) {
  std::lock_guard guard(mutex_);
  if (sets_.erase(reinterpret_cast<std::uintptr_t>(set)) == 0) return fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

CONFIGRET SimulatedMachine::GetParentDevNode(DEVINST* parent, DEVINST child) {
  std::lock_guard guard(mutex_);
  if (parent == nullptr) return CR_INVALID_POINTER;
  auto found = nodes_.find(child);
  if (found == nodes_.end()) return CR_NO_SUCH_DEVINST;
  auto plugged = disks_.find(found->second.diskId);
  if (plugged != disks_.end() && plugged->second.node == child) {
    auto& failures = plugged->second.disk.failures;
    if (auto failure = failures.find(DiskQuery::Parent); failure != failures.end())
      return static_cast<CONFIGRET>(failure->second);
  }
  if (found->second.parent == 0) return CR_NO_SUCH_DEVNODE;
  *parent = found->second.parent;
  return CR_SUCCESS;
}

CONFIGRET SimulatedMachine::GetDevNodeId(DEVINST node, wchar_t* buffer, ULONG bufferChars) {
  std::lock_guard guard(mutex_);
  if (buffer == nullptr) return CR_INVALID_POINTER;
  auto found = nodes_.find(node);
  if (found == nodes_.end()) return CR_NO_SUCH_DEVINST;
  const std::wstring& id = found->second.id;
  if (bufferChars < id.size() + 1) return CR_BUFFER_SMALL;
  std::memcpy(buffer, id.c_str(), (id.size() + 1) * sizeof(wchar_t));
  return CR_SUCCESS;
}

// ---- disks and volumes ----

const Volume* SimulatedMachine::findVolume(wchar_t letter) const {
  letter = static_cast<wchar_t>(std::towupper(letter));
  for (const auto& [id, plugged] : disks_)
    for (const Volume& volume : plugged.disk.volumes)
      if (volume.letter == letter) return &volume;
  for (const Volume& volume : looseVolumes_)
    if (volume.letter == letter) return &volume;
  return nullptr;
}

HANDLE SimulatedMachine::CreateFile(const wchar_t* path, DWORD access, DWORD shareMode, DWORD disposition,
                                    DWORD flags) {
  std::lock_guard guard(mutex_);
  auto refuse = [](DWORD error) {
    ::SetLastError(error);
    return INVALID_HANDLE_VALUE;
  };
  if (path == nullptr) return refuse(ERROR_INVALID_PARAMETER);
  if (disposition != OPEN_EXISTING) return refuse(ERROR_ACCESS_DENIED);
  const std::wstring name(path);
  OpenObject object;
  object.access = access;
  // "\\.\X:" names a volume.
  if (name.size() == 6 && name.compare(0, 4, L"\\\\.\\") == 0 && name[5] == L':') {
    const Volume* volume = findVolume(name[4]);
    if (volume == nullptr) return refuse(ERROR_FILE_NOT_FOUND);
    if (volume->openFails) return refuse(ERROR_ACCESS_DENIED);
    object.letter = volume->letter;
  } else {
    const std::wstring physicalPrefix = L"\\\\.\\PhysicalDrive";
    for (const auto& [id, plugged] : disks_) {
      bool byPath = equalNoCase(name, plugged.disk.interfacePath);
      bool byNumber = name.compare(0, physicalPrefix.size(), physicalPrefix) == 0 &&
                      name.substr(physicalPrefix.size()) == std::to_wstring(plugged.disk.deviceNumber);
      if (byPath || byNumber) {
        object.diskId = id;
        break;
      }
    }
    if (object.diskId == 0) return refuse(ERROR_FILE_NOT_FOUND);
    const auto& failures = disks_.at(object.diskId).disk.failures;
    if (auto failure = failures.find(DiskQuery::Open); failure != failures.end()) return refuse(failure->second);
    if (access & (GENERIC_READ | GENERIC_WRITE | GENERIC_ALL | FILE_READ_DATA | FILE_WRITE_DATA))
      if (auto failure = failures.find(DiskQuery::OpenForRead); failure != failures.end())
        return refuse(failure->second);
  }
  std::uintptr_t handle = nextHandle_;
  nextHandle_ += 4;
  handles_[handle] = object;
  ::SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(handle);
}

BOOL SimulatedMachine::CloseHandle(HANDLE handle) {
  std::lock_guard guard(mutex_);
  if (handles_.erase(reinterpret_cast<std::uintptr_t>(handle)) == 0) return fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

BOOL SimulatedMachine::DeviceIoControl(HANDLE device, DWORD controlCode, const void* input, DWORD inputSize,
                                       void* output, DWORD outputSize, DWORD* bytesReturned) {
  std::lock_guard guard(mutex_);
  if (bytesReturned) *bytesReturned = 0;
  auto found = handles_.find(reinterpret_cast<std::uintptr_t>(device));
  if (found == handles_.end()) return fail(ERROR_INVALID_HANDLE);
  const OpenObject& object = found->second;
  if (!accessAllows(object.access, controlCode)) return fail(ERROR_ACCESS_DENIED);
  if (object.diskId != 0) {
    auto plugged = disks_.find(object.diskId);
    if (plugged == disks_.end()) return fail(kErrorDeviceGone);
    return diskControl(plugged->second.disk, controlCode, input, inputSize, output, outputSize, bytesReturned);
  }
  const Volume* volume = findVolume(object.letter);
  if (volume == nullptr) return fail(kErrorDeviceGone);
  return volumeControl(*volume, controlCode, output, outputSize, bytesReturned);
}

BOOL SimulatedMachine::diskControl(const Disk& disk, DWORD controlCode, const void* input, DWORD inputSize,
                                   void* output, DWORD outputSize, DWORD* bytesReturned) const {
  auto failureOf = [&disk](DiskQuery query) -> std::optional<DWORD> {
    auto failure = disk.failures.find(query);
    if (failure == disk.failures.end()) return std::nullopt;
    return failure->second;
  };
  switch (controlCode) {
    case IOCTL_STORAGE_GET_DEVICE_NUMBER: {
      if (auto error = failureOf(DiskQuery::DeviceNumber)) return fail(*error);
      STORAGE_DEVICE_NUMBER number{FILE_DEVICE_DISK, disk.deviceNumber, 0};
      return answer(number, output, outputSize, bytesReturned);
    }
    case IOCTL_STORAGE_QUERY_PROPERTY: {
      if (input == nullptr || inputSize < sizeof(STORAGE_PROPERTY_QUERY)) return fail(kErrorLengthMismatch);
      STORAGE_PROPERTY_QUERY query;
      std::memcpy(&query, input, sizeof query);
      std::vector<BYTE> reply;
      if (query.PropertyId == StorageDeviceProperty) {
        if (auto error = failureOf(DiskQuery::Descriptor)) return fail(*error);
        reply = buildDescriptor(disk);
      } else if (query.PropertyId == StorageAccessAlignmentProperty && disk.logicalSectorSize != 0) {
        STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR alignment{};
        alignment.Version = sizeof alignment;
        alignment.Size = sizeof alignment;
        alignment.BytesPerCacheLine = 64;
        alignment.BytesPerLogicalSector = disk.logicalSectorSize;
        alignment.BytesPerPhysicalSector = std::max<DWORD>(disk.logicalSectorSize, 4096);
        reply.resize(sizeof alignment);
        std::memcpy(reply.data(), &alignment, sizeof alignment);
      } else {
        return fail(kErrorUnsupported);
      }
      if (query.QueryType == PropertyExistsQuery) return TRUE;
      if (query.QueryType != PropertyStandardQuery) return fail(ERROR_INVALID_PARAMETER);
      if (outputSize == 0) return TRUE;
      if (output == nullptr || outputSize < sizeof(STORAGE_DESCRIPTOR_HEADER)) return fail(ERROR_INSUFFICIENT_BUFFER);
      // A short buffer gets the start of the descriptor; its Size tells how much there is.
      DWORD copied = std::min<DWORD>(outputSize, static_cast<DWORD>(reply.size()));
      std::memcpy(output, reply.data(), copied);
      if (bytesReturned) *bytesReturned = copied;
      return TRUE;
    }
    case IOCTL_DISK_GET_PARTITION_INFO: {
      if (auto error = failureOf(DiskQuery::PartitionInfo)) return fail(*error);
      PARTITION_INFORMATION whole{};
      whole.PartitionLength.QuadPart = disk.length;
      return answer(whole, output, outputSize, bytesReturned);
    }
    case IOCTL_DISK_GET_DRIVE_GEOMETRY: {
      if (auto error = failureOf(DiskQuery::Geometry)) return fail(*error);
      return answer(disk.geometry, output, outputSize, bytesReturned);
    }
    case IOCTL_SCSI_GET_ADDRESS:
      if (!disk.scsiAddress) return fail(kErrorUnknownRequest);
      return answer(*disk.scsiAddress, output, outputSize, bytesReturned);
    default:
      return fail(kErrorUnknownRequest);
  }
}

BOOL SimulatedMachine::volumeControl(const Volume& volume, DWORD controlCode, void* output, DWORD outputSize,
                                     DWORD* bytesReturned) const {
  switch (controlCode) {
    case IOCTL_STORAGE_GET_DEVICE_NUMBER: {
      if (!volume.spannedDisks.empty()) return fail(kErrorUnknownRequest);
      STORAGE_DEVICE_NUMBER number{volume.deviceType, volume.diskNumber.value_or(0), volume.partitionNumber};
      return answer(number, output, outputSize, bytesReturned);
    }
    case IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: {
      if (volume.deviceType != FILE_DEVICE_DISK || (!volume.diskNumber && volume.spannedDisks.empty()))
        return fail(kErrorUnknownRequest);
      std::vector<DWORD> disks =
          volume.spannedDisks.empty() ? std::vector<DWORD>{*volume.diskNumber} : volume.spannedDisks;
      if (output == nullptr || outputSize < sizeof(VOLUME_DISK_EXTENTS)) return fail(ERROR_INSUFFICIENT_BUFFER);
      const DWORD needed =
          static_cast<DWORD>(offsetof(VOLUME_DISK_EXTENTS, Extents) + disks.size() * sizeof(DISK_EXTENT));
      auto* extents = static_cast<VOLUME_DISK_EXTENTS*>(output);
      std::memset(output, 0, sizeof(VOLUME_DISK_EXTENTS));
      extents->NumberOfDiskExtents = static_cast<DWORD>(disks.size());
      const DWORD room =
          static_cast<DWORD>((outputSize - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT));
      for (DWORD i = 0; i < disks.size() && i < room; ++i) {
        extents->Extents[i].DiskNumber = disks[i];
        extents->Extents[i].StartingOffset.QuadPart = 1024 * 1024;
        extents->Extents[i].ExtentLength.QuadPart = 1024 * 1024 * 1024;
      }
      if (outputSize < needed) {
        // Only the count and the first extent: the caller must ask again with a larger buffer.
        if (bytesReturned) *bytesReturned = sizeof(VOLUME_DISK_EXTENTS);
        return fail(ERROR_MORE_DATA);
      }
      if (bytesReturned) *bytesReturned = needed;
      return TRUE;
    }
    default:
      return fail(kErrorUnknownRequest);
  }
}

// ---- drive letters ----

DWORD SimulatedMachine::GetLogicalDrives() {
  std::lock_guard guard(mutex_);
  DWORD mask = 0;
  auto add = [&mask](const Volume& volume) { mask |= 1u << (volume.letter - L'A'); };
  for (const auto& [id, plugged] : disks_) std::for_each(plugged.disk.volumes.begin(), plugged.disk.volumes.end(), add);
  std::for_each(looseVolumes_.begin(), looseVolumes_.end(), add);
  ::SetLastError(ERROR_SUCCESS);
  return mask;
}

UINT SimulatedMachine::GetDriveType(const wchar_t* root) {
  std::lock_guard guard(mutex_);
  if (root == nullptr || std::wcslen(root) != 3 || root[1] != L':' || root[2] != L'\\') return DRIVE_NO_ROOT_DIR;
  const Volume* volume = findVolume(root[0]);
  return volume ? volume->driveType : DRIVE_NO_ROOT_DIR;
}

DWORD SimulatedMachine::QueryDosDevice(const wchar_t* deviceName, wchar_t* target, DWORD targetChars) {
  std::lock_guard guard(mutex_);
  const Volume* volume = nullptr;
  if (deviceName != nullptr && std::wcslen(deviceName) == 2 && deviceName[1] == L':')
    volume = findVolume(deviceName[0]);
  if (volume == nullptr) {
    ::SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  // The target list: one NUL-terminated name, then the NUL that ends the list.
  const DWORD needed = static_cast<DWORD>(volume->dosDevice.size() + 2);
  if (target == nullptr || targetChars < needed) {
    ::SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(target, volume->dosDevice.c_str(), (volume->dosDevice.size() + 1) * sizeof(wchar_t));
  target[needed - 1] = L'\0';
  return needed;
}

BOOL SimulatedMachine::GetVolumeInformation(const wchar_t* root, wchar_t* label, DWORD labelChars) {
  std::lock_guard guard(mutex_);
  if (root == nullptr || std::wcslen(root) != 3 || root[1] != L':' || root[2] != L'\\') return fail(ERROR_INVALID_NAME);
  const Volume* volume = findVolume(root[0]);
  if (volume == nullptr) return fail(ERROR_PATH_NOT_FOUND);
  if (!volume->label) return fail(volume->driveType == DRIVE_CDROM ? ERROR_NOT_READY : ERROR_UNRECOGNIZED_VOLUME);
  if (label != nullptr) {
    if (labelChars < volume->label->size() + 1) return fail(ERROR_BAD_LENGTH);
    std::memcpy(label, volume->label->c_str(), (volume->label->size() + 1) * sizeof(wchar_t));
  }
  return TRUE;
}

}  // namespace simulated
