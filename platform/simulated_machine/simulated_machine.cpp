/*
 * Plays a machine with disks that can be plugged and pulled, answering the device layer's calls
 * from tables in memory. A caller gets a set from GetClassDevs, walks it to an interface path,
 * opens that path with CreateFile and asks questions through DeviceIoControl, which hands on to
 * disk or volume control. Repartitioning runs in order: create the disk, set its layout, then
 * update its properties, and the last step makes the new volumes. One mutex guards the shared
 * state: helpers such as findVolume and nameVolumes expect it held, while announce takes it itself
 * and sends window messages after letting it go.
 */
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

// The setup class reported for a disk's device node in SP_DEVINFO_DATA. It is not the interface
// class that callers enumerate by, which is platform::kDiskInterfaceClass.
constexpr GUID kDiskDriveClass = {0x4d36e967, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};

// Sets the error and returns FALSE in one expression, so a failing branch can be written as
// `return fail(...)`.
BOOL fail(DWORD error) {
  ::SetLastError(error);
  return FALSE;
}

bool equalNoCase(const std::wstring& a, const std::wstring& b) {
  // The sizes must be compared first: std::equal takes its length from `a` alone and would read
  // past the end of a shorter `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](wchar_t x, wchar_t y) { return std::towupper(x) == std::towupper(y); });
}

std::wstring lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Widens byte by byte without any code page, so the texts are expected to be plain ASCII.
std::wstring widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The instance-id form of a descriptor text: blanks become underscores, trailing blanks go.
std::wstring idText(const std::string& text) {
  std::wstring out = widen(text);
  while (!out.empty() && out.back() == L' ') out.pop_back();
  // The trailing blanks must be gone before this step, or they would become underscores too:
  // "Flash Disk" padded to 16 characters gives "Flash_Disk".
  std::replace(out.begin(), out.end(), L' ', L'_');
  return out;
}

// The access an I/O control code demands of the handle (the two bits at 14 of CTL_CODE).
bool accessAllows(DWORD handleAccess, DWORD controlCode) {
  // IOCTL_DISK_GET_LENGTH_INFO is 0x7405C; shifted right by 14 that is 29, whose low two bits are
  // 1, so read access is demanded. A result of 0 means any handle will do, even one opened with
  // access 0.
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
  // A short buffer gets nothing at all, unlike the storage property query, which copies as much as
  // fits.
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
  // The texts are appended after the fixed part and the inquiry block, so the first one starts at
  // 36 + 36 = 72. With UsbStick's vendor (8 characters and a NUL) the product starts at 81, the
  // revision at 98 and the serial number at 103.
  std::vector<BYTE> bytes(rawOffset + kRawInquiryLength, 0);
  // Returns where the text begins, or 0 for an absent one. An empty but present text still gets an
  // offset, which points at its NUL.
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
  // Taken after the last append, so the size covers all the texts. The pointer from bytes.data()
  // is also fetched only now, because appending may move the buffer.
  fixed.Size = static_cast<DWORD>(bytes.size());
  // Copies up to the raw data and not sizeof(fixed), which includes the first raw byte and padding
  // and would run into the inquiry block.
  std::memcpy(bytes.data(), &fixed, rawOffset);
  // Standard inquiry data: vendor at 8 (8 bytes), product at 16 (16 bytes), revision at 32 (4 bytes).
  auto inquiryField = [&](const std::optional<std::string>& text, DWORD at, DWORD width) {
    std::string field = text.value_or(std::string());
    // Inquiry fields have a fixed width and no NUL: a short text is padded with blanks, a long one
    // is cut, and an absent one becomes all blanks.
    field.resize(width, ' ');
    std::memcpy(bytes.data() + rawOffset + at, field.data(), width);
  };
  inquiryField(disk.vendor, 8, 8);
  inquiryField(disk.product, 16, 16);
  inquiryField(disk.revision, 32, 4);
  return bytes;
}

constexpr LONGLONG kOneMiB = 1024 * 1024;
constexpr DWORD kSectorBytes = 512;

// The cylinder-head-sector form of a sector number in an MBR entry, with the 255 heads and 63 sectors
// per track that every LBA-era disk reports; past cylinder 1023 it is the saturated FE FF FF.
void chsOf(ULONGLONG lba, BYTE* out) {
  // Worked example: sector 2048 (1 MiB) is cylinder 0, head 32 and sector 33, stored as 20 21 00
  // in hex. Cylinders up to 1023 fit, so saturation begins at sector 1024 * 16065 = 16450560.
  const ULONGLONG cylinder = lba / (255 * 63);
  if (cylinder > 1023) {
    out[0] = 0xFE;
    out[1] = 0xFF;
    out[2] = 0xFF;
    return;
  }
  const ULONGLONG head = (lba / 63) % 255;
  const ULONGLONG sector = lba % 63 + 1;
  out[0] = static_cast<BYTE>(head);
  // The cylinder has ten bits: its top two go into bits 6 and 7 of the sector byte, its low eight
  // into the last byte. Sectors count from 1 to 63 and so leave those two bits free.
  out[1] = static_cast<BYTE>(sector | ((cylinder >> 2) & 0xC0));
  out[2] = static_cast<BYTE>(cylinder & 0xFF);
}

void putLittleEndian32(BYTE* at, ULONGLONG value) {
  // Keeps the low 32 bits, lowest byte first: 2048 is stored as 00 08 00 00.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

// The master boot record Windows writes for a partition table: no boot code here, the disk signature,
// the four entries and the 55 AA mark.
std::vector<BYTE> buildMasterBootRecord(DWORD signature, const PARTITION_INFORMATION_EX* partitions, DWORD count) {
  std::vector<BYTE> sector(kSectorBytes, 0);
  putLittleEndian32(sector.data() + 440, signature);
  // Only the first four entries have a place in sector 0; later ones in the layout are not written
  // to the image. With a count of 0 the partitions pointer is never read, so createDisk may pass
  // null.
  for (DWORD i = 0; i < count && i < 4; ++i) {
    const PARTITION_INFORMATION_EX& partition = partitions[i];
    // An unused slot stays all zero but keeps its position, so the entries after it do not move
    // up.
    if (partition.Mbr.PartitionType == PARTITION_ENTRY_UNUSED || partition.PartitionLength.QuadPart == 0) continue;
    // The table starts at byte 446 with 16 bytes per entry, so the second entry begins at 462 and
    // the fourth ends just before the mark at 510.
    BYTE* entry = sector.data() + 446 + 16 * i;
    const ULONGLONG first = static_cast<ULONGLONG>(partition.StartingOffset.QuadPart) / kSectorBytes;
    const ULONGLONG sectors = static_cast<ULONGLONG>(partition.PartitionLength.QuadPart) / kSectorBytes;
    entry[0] = partition.Mbr.BootIndicator ? 0x80 : 0x00;
    chsOf(first, entry + 1);
    entry[4] = partition.Mbr.PartitionType;
    // The entry names its last sector, not the one after it. A partition of 100 MiB at 1 MiB has
    // first = 2048 and sectors = 204800, so the end is sector 206847.
    chsOf(first + sectors - 1, entry + 5);
    putLittleEndian32(entry + 8, first);
    putLittleEndian32(entry + 12, sectors);
  }
  sector[510] = 0x55;
  sector[511] = 0xAA;
  return sector;
}

// Writes the first sector of an image file, as the disk driver writes sector 0 of a disk.
DWORD writeFirstSector(const std::wstring& imageFile, const std::vector<BYTE>& sector) {
  // OPEN_EXISTING makes a missing image file an error instead of creating one, and keeps the rest
  // of the file as it is. The sharing flags let the write go ahead while another handle has the
  // image open for reading or writing, provided that handle shares it too.
  HANDLE file = ::CreateFileW(imageFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_WRITE_THROUGH, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ::GetLastError();
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, sector.data(), static_cast<DWORD>(sector.size()), &written, nullptr);
  const DWORD error = ok && written == sector.size() ? ERROR_SUCCESS : ::GetLastError();
  ::CloseHandle(file);
  return error == ERROR_SUCCESS || ok ? ERROR_SUCCESS : error;
}

// "E:\" or "\\?\Volume{GUID}\" with or without the trailing backslash.
std::wstring withoutTrailingBackslash(std::wstring path) {
  // Takes off one backslash at most. Volume names are stored without it, so a name from
  // FindFirstVolume has to pass through here before a lookup.
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace

Disk UsbStick(DWORD deviceNumber, const std::string& serial, LONGLONG length, wchar_t letter,
              std::optional<std::wstring> label) {
  Disk disk;
  disk.vendor = "Generic ";
  // Vendor and product carry the blanks that fill their inquiry fields, 8 and 16 characters. The
  // descriptor reports them padded, while idText drops the padding for the instance id.
  disk.product = "Flash Disk      ";
  disk.revision = "8.07";
  disk.serial = serial;
  disk.instanceId = L"USBSTOR\\DISK&VEN_" + idText(*disk.vendor) + L"&PROD_" + idText(*disk.product) + L"&REV_" +
                    idText(*disk.revision) + L"\\" + widen(serial) + L"&0";
  std::wstring path = disk.instanceId;
  std::replace(path.begin(), path.end(), L'\\', L'#');
  disk.interfacePath = lower(L"\\\\?\\" + path + L"#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
  // Nearest ancestor first: the USB device, the hub, then the host controller. Plug links them in
  // this order, so a walk up from the disk meets the USB device at its first step.
  disk.ancestorIds = {L"USB\\VID_ABCD&PID_1234\\" + widen(serial), L"USB\\ROOT_HUB30\\4&2B3C4D5E&0&0",
                      L"PCI\\VEN_8086&DEV_A36D&SUBSYS_00000000&REV_10\\3&11583659&0&A0"};
  disk.removalPolicy = CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL;
  disk.removableMedia = true;
  disk.busType = BusTypeUsb;
  disk.length = length;
  disk.geometry.BytesPerSector = 512;
  disk.geometry.SectorsPerTrack = 63;
  disk.geometry.TracksPerCylinder = 255;
  // Whole cylinders only, so the capacity worked out from the geometry can fall short of `length`
  // by up to one cylinder of 8225280 bytes.
  disk.geometry.Cylinders.QuadPart = length / (255LL * 63 * 512);
  disk.geometry.MediaType = RemovableMedia;
  disk.deviceNumber = deviceNumber;
  // The port number is 2 plus the device number, so stick 1 sits on port 3 and stays clear of port
  // 0, which SystemDisk uses.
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
  // Filled by position: cylinders, media type, tracks per cylinder, sectors per track, bytes per
  // sector. For 256000000000 bytes this gives 31123 cylinders.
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

// From here on the process-wide device layer and the image-file lookup are this object, so it must
// outlive every use made of them.
SimulatedMachine::SimulatedMachine() {
  platform::SetDevicesForTesting(this);
  platform::SetDiskImagesForTesting(this);
}
SimulatedMachine::~SimulatedMachine() {
  // Null puts back Windows' own layer and not some earlier machine, so the lifetimes of two
  // machines must not overlap.
  platform::SetDiskImagesForTesting(nullptr);
  platform::SetDevicesForTesting(nullptr);
}

// Expects the mutex to be held. It can run again on the same disk: the disk number is refreshed
// each time, but a volume that already has a name keeps it, so open volume handles still find it.
void SimulatedMachine::nameVolumes(Disk& disk) {
  for (Volume& volume : disk.volumes) {
    volume.diskNumber = disk.deviceNumber;
    if (!volume.name.empty()) continue;
    wchar_t name[64];
    // The counter makes the name unique and the tail shows the disk: counter 5 on disk 1 gives
    // \\?\Volume{00000005-5a1e-11f0-8000-000000000001}, without a trailing backslash.
    swprintf(name, 64, L"\\\\?\\Volume{%08x-5a1e-11f0-8000-%012x}", nextVolumeName_++,
             static_cast<unsigned>(disk.deviceNumber));
    volume.name = name;
  }
}

DWORD SimulatedMachine::FreeDeviceNumber() const {
  std::lock_guard guard(mutex_);
  // Returns the lowest number that no plugged disk uses, so the number of a pulled disk is given
  // out again. Nothing is reserved: two calls without a Plug between them return the same number.
  for (DWORD number = 0;; ++number) {
    bool taken = false;
    for (const auto& [id, plugged] : disks_) taken = taken || plugged.disk.deviceNumber == number;
    if (!taken) return number;
  }
}

wchar_t SimulatedMachine::FreeLetter() const {
  std::lock_guard guard(mutex_);
  return freeLetter();
}

// Expects the mutex to be held; FreeLetter is the form that takes it. The search starts at D, so A
// to C are never handed out, and the result is 0 once D to Z are all in use. Volumes that belong
// to no disk count as users too.
wchar_t SimulatedMachine::freeLetter() const {
  DWORD used = 0;
  auto mark = [&used](const Volume& volume) {
    if (volume.letter >= L'A' && volume.letter <= L'Z') used |= 1u << (volume.letter - L'A');
  };
  for (const auto& [id, plugged] : disks_)
    std::for_each(plugged.disk.volumes.begin(), plugged.disk.volumes.end(), mark);
  std::for_each(looseVolumes_.begin(), looseVolumes_.end(), mark);
  for (wchar_t letter = L'D'; letter <= L'Z'; ++letter)
    if (!(used & (1u << (letter - L'A')))) return letter;
  return 0;
}

int SimulatedMachine::Plug(Disk disk) {
  std::unique_lock guard(mutex_);
  int id = nextDiskId_++;
  nameVolumes(disk);
  // A copy made under the lock, because `disk` is moved into the table below and the announcement
  // has to run without the lock.
  const Disk announced = disk;
  // The disk's node and its ancestors, nearest first; each ancestor chain is the disk's own.
  DEVINST node = nextNode_++;
  // Every node, ancestors included, carries the disk's id so that Pull can remove the whole chain.
  // Parent 0 marks the top of a chain, and a disk with three ancestors gets four nodes.
  nodes_[node] = {disk.instanceId, 0, id};
  DEVINST child = node;
  for (const std::wstring& ancestorId : disk.ancestorIds) {
    DEVINST parent = nextNode_++;
    nodes_[parent] = {ancestorId, 0, id};
    nodes_[child].parent = parent;
    child = parent;
  }
  disks_[id] = {std::move(disk), node};
  // Must come before the announcement: a window may answer the message by querying the devices,
  // and that call would wait for this mutex while the sender waits for the window.
  guard.unlock();
  announce(announced, DBT_DEVICEARRIVAL);
  return id;
}

// An unknown or already pulled id does nothing. Open handles stay in their table and fail with the
// device-gone error from now on, and sets taken earlier keep their copied members until they are
// destroyed.
void SimulatedMachine::Pull(int diskId) {
  std::unique_lock guard(mutex_);
  auto found = disks_.find(diskId);
  if (found == disks_.end()) return;
  const Disk announced = found->second.disk;
  disks_.erase(found);
  std::erase_if(nodes_, [diskId](const auto& entry) { return entry.second.diskId == diskId; });
  guard.unlock();
  announce(announced, DBT_DEVICEREMOVECOMPLETE);
}

namespace {

// DEV_BROADCAST_DEVICEINTERFACE_W as Windows fills it: dbcc_size counts the name and its NUL.
std::vector<BYTE> interfaceBroadcast(const std::wstring& interfacePath) {
  // The name starts at byte 28, while sizeof of the structure is larger because it holds one
  // character and padding. A path of 100 characters gives 28 + 202 = 230 bytes.
  constexpr std::size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name);
  const std::size_t nameBytes = (interfacePath.size() + 1) * sizeof(wchar_t);
  std::vector<BYTE> bytes(kNameOffset + nameBytes);
  DEV_BROADCAST_DEVICEINTERFACE_W header{};
  header.dbcc_size = static_cast<DWORD>(bytes.size());
  header.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  header.dbcc_classguid = platform::kDiskInterfaceClass;
  // Only the part before the name is copied from the header; the path with its NUL follows
  // directly.
  std::memcpy(bytes.data(), &header, kNameOffset);
  std::memcpy(bytes.data() + kNameOffset, interfacePath.c_str(), nameBytes);
  return bytes;
}

BOOL CALLBACK collectProcessWindow(HWND window, LPARAM windows) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  // EnumWindows goes through the top-level windows of the whole desktop. Keeping to this process
  // means no other program is told about a simulated volume.
  if (process == ::GetCurrentProcessId()) reinterpret_cast<std::vector<HWND>*>(windows)->push_back(window);
  // TRUE continues the enumeration; FALSE would stop it at the first window.
  return TRUE;
}

void sendDeviceChange(HWND window, WPARAM event, const void* header) {
  // Windows gives a window that does not answer a few seconds, then goes on without it.
  DWORD_PTR answer = 0;
  ::SendMessageTimeoutW(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(header), SMTO_ABORTIFHUNG, 5000,
                        &answer);
}

}  // namespace

void SimulatedMachine::announce(const Disk& disk, WPARAM event) {
  // The recipients are gathered under the lock and messaged after it is released, since their
  // handlers may call back into the machine.
  std::vector<HWND> interfaceWindows;
  {
    std::lock_guard guard(mutex_);
    // With no window registered nothing at all is sent, the volume messages included.
    if (registrations_.empty()) return;
    for (const auto& [handle, registration] : registrations_) {
      if (registration.allClasses || IsEqualGUID(registration.interfaceClass, platform::kDiskInterfaceClass))
        interfaceWindows.push_back(registration.window);
    }
  }
  DWORD letters = 0;
  // One bit per letter, A being bit 0: a disk with E and F gives 0x30. Volumes without a letter
  // add nothing, and a mask of 0 leaves the window list empty, so only the interface message goes
  // out.
  for (const Volume& volume : disk.volumes)
    if (volume.letter >= L'A' && volume.letter <= L'Z') letters |= 1u << (volume.letter - L'A');
  DEV_BROADCAST_VOLUME volume{};
  volume.dbcv_size = sizeof volume;
  volume.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  volume.dbcv_unitmask = letters;
  std::vector<HWND> topLevel;
  if (letters) ::EnumWindows(&collectProcessWindow, reinterpret_cast<LPARAM>(&topLevel));
  const std::vector<BYTE> interface = interfaceBroadcast(disk.interfacePath);
  // A disk's interface arrives before its volumes are mounted, and goes after they are dismounted.
  if (event == DBT_DEVICEREMOVECOMPLETE)
    for (HWND window : topLevel) sendDeviceChange(window, event, &volume);
  for (HWND window : interfaceWindows) sendDeviceChange(window, event, interface.data());
  if (event == DBT_DEVICEARRIVAL)
    for (HWND window : topLevel) sendDeviceChange(window, event, &volume);
}

HDEVNOTIFY SimulatedMachine::RegisterDeviceNotification(HWND recipient, const DEV_BROADCAST_DEVICEINTERFACE_W* filter,
                                                        DWORD flags) {
  // Windows' checks for a window recipient and an interface filter.
  if (!filter || filter->dbcc_size < sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) ||
      filter->dbcc_devicetype != DBT_DEVTYP_DEVICEINTERFACE || (flags & DEVICE_NOTIFY_SERVICE_HANDLE)) {
    ::SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (!::IsWindow(recipient)) {
    ::SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::lock_guard guard(mutex_);
  // Handles, sets, volume searches and registrations all draw on this one counter, so no value is
  // ever shared between two of them.
  const std::uintptr_t handle = nextHandle_++;
  // The flag for all interface classes makes announce ignore the class in the filter; without it
  // only the disk interface class matches.
  registrations_[handle] = {recipient, filter->dbcc_classguid, (flags & DEVICE_NOTIFY_ALL_INTERFACE_CLASSES) != 0};
  return reinterpret_cast<HDEVNOTIFY>(handle);
}

BOOL SimulatedMachine::UnregisterDeviceNotification(HDEVNOTIFY notification) {
  std::lock_guard guard(mutex_);
  // The erase doubles as the check: a second unregister of the same handle finds nothing and
  // fails.
  if (registrations_.erase(reinterpret_cast<std::uintptr_t>(notification)) == 0) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

std::size_t SimulatedMachine::NotificationRegistrationCount() const {
  std::lock_guard guard(mutex_);
  return registrations_.size();
}

// Adds a volume that belongs to no plugged disk, such as a CD drive. Pull never removes it, no
// window is told of it, and its disk number stays as the caller set it.
void SimulatedMachine::AddVolume(Volume volume) {
  std::lock_guard guard(mutex_);
  if (volume.name.empty()) {
    wchar_t name[64];
    swprintf(name, 64, L"\\\\?\\Volume{%08x-5a1e-11f0-8000-00000000ffff}", nextVolumeName_++);
    volume.name = name;
  }
  looseVolumes_.push_back(std::move(volume));
}

void SimulatedMachine::SetFailure(int diskId, DiskQuery query, DWORD error) {
  std::lock_guard guard(mutex_);
  auto found = disks_.find(diskId);
  // Queries made through a device information set read the failures copied when that set was made,
  // so they see a new failure only in a later set. Opens, I/O controls and parent lookups read it
  // at once. It stays in force for as long as the disk is plugged.
  if (found != disks_.end()) found->second.disk.failures[query] = error;
}

void SimulatedMachine::SetVolumeLabel(wchar_t letter, std::optional<std::wstring> label) {
  std::lock_guard guard(mutex_);
  // Stored letters are compared as they are, so an upper-case letter is needed here. No label at
  // all means a volume without a file system, which is different from an empty label.
  for (auto& [id, plugged] : disks_)
    for (Volume& volume : plugged.disk.volumes)
      if (volume.letter == letter) volume.label = label;
  for (Volume& volume : looseVolumes_)
    if (volume.letter == letter) volume.label = label;
}

bool SimulatedMachine::SetVolumeLabelAt(const std::wstring& root, std::optional<std::wstring> label) {
  std::lock_guard guard(mutex_);
  // The pointer leads into the machine's own lists and holds good only while the mutex is held.
  Volume* volume = findVolumeAt(root);
  if (volume == nullptr) return false;
  volume->label = std::move(label);
  return true;
}

void SimulatedMachine::SetSerialNumber(int diskId, std::optional<std::string> serial) {
  std::lock_guard guard(mutex_);
  auto found = disks_.find(diskId);
  // Changes what the descriptor reports from the next query on. The instance id and the interface
  // path keep the serial number they were built with.
  if (found != disks_.end()) found->second.disk.serial = std::move(serial);
}

std::optional<int> SimulatedMachine::DiskWithSerial(const std::string& serial) const {
  std::lock_guard guard(mutex_);
  // A disk without a serial number never matches, not even an empty search text.
  for (const auto& [id, plugged] : disks_)
    if (plugged.disk.serial == serial) return id;
  return std::nullopt;
}

std::optional<Disk> SimulatedMachine::DiskState(int diskId) const {
  std::lock_guard guard(mutex_);
  auto found = disks_.find(diskId);
  if (found == disks_.end()) return std::nullopt;
  // A copy of the disk as it is now; later changes to the machine do not show in it.
  return found->second.disk;
}

std::wstring SimulatedMachine::ImageFileOf(DWORD deviceNumber) {
  std::lock_guard guard(mutex_);
  for (const auto& [id, plugged] : disks_)
    if (plugged.disk.deviceNumber == deviceNumber) return plugged.disk.imageFile;
  return {};
}

void SimulatedMachine::FailDeviceInfoSets(DWORD error) {
  std::lock_guard guard(mutex_);
  // Stays in force for every later GetClassDevs until it is set back to 0.
  setFailure_ = error;
}

void SimulatedMachine::HoldDeviceInfoSets() {
  std::lock_guard guard(mutex_);
  // Lets a test stop a caller inside GetClassDevs. The order is: hold, start the caller,
  // WaitForHeldCaller to know it has arrived, change the machine, then release.
  holding_ = true;
}

void SimulatedMachine::ReleaseDeviceInfoSets() {
  {
    std::lock_guard guard(mutex_);
    holding_ = false;
  }
  // All waiters are woken, because held callers and a waiting test share this condition and each
  // checks its own predicate.
  holdChanged_.notify_all();
}

bool SimulatedMachine::WaitForHeldCaller(DWORD timeoutMilliseconds) {
  std::unique_lock lock(mutex_);
  // The wait gives up the mutex, which lets the caller enter GetClassDevs and be counted. False
  // means that nobody was held when the time ran out.
  return holdChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                               [this] { return heldCallers_ > 0; });
}

std::size_t SimulatedMachine::OpenHandleCount() const {
  std::lock_guard guard(mutex_);
  // Counts disk and volume handles as well as volume searches, so a test can check that everything
  // was closed. Device information sets and registrations have their own counts.
  return handles_.size() + volumeSearches_.size();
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
  // Counted before the hold and the failure check, so requests that are held or refused count too.
  ++setRequests_;
  if (holding_) {
    ++heldCallers_;
    holdChanged_.notify_all();
    // The mutex is free during the wait, so disks can be plugged or pulled meanwhile; the set is
    // built afterwards and shows the new state. A failure set during the hold takes effect as
    // well.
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
  // Any other class gives a valid but empty set, whose enumeration ends at once with
  // ERROR_NO_MORE_ITEMS.
  bool disks = (flags & DIGCF_DEVICEINTERFACE) && classGuid && ::IsEqualGUID(*classGuid, platform::kDiskInterfaceClass);
  if (disks) {
    // The set is a snapshot: paths, ids, policy, node and failures are copied, so a later Plug or
    // Pull changes none of its members. The failure for a pulled disk comes later, when it is
    // opened.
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
  // As in Windows, the caller must fill in cbSize before the call.
  if (interfaceData == nullptr || interfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
    return fail(ERROR_INVALID_USER_BUFFER);
  if (interfaceClass == nullptr || !::IsEqualGUID(*interfaceClass, platform::kDiskInterfaceClass) ||
      memberIndex >= found->second.size())
    return fail(ERROR_NO_MORE_ITEMS);
  interfaceData->InterfaceClassGuid = platform::kDiskInterfaceClass;
  interfaceData->Flags = SPINT_ACTIVE;
  // GetDeviceInterfaceDetail takes this value back as the member number, and passes it on in
  // SP_DEVINFO_DATA for memberOf to read.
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
  // The size in bytes, from the structure's start to the NUL of the path: with the path at offset
  // 4, 100 characters need 4 + 202 = 206.
  const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                                          (member.interfacePath.size() + 1) * sizeof(wchar_t));
  if (detail == nullptr && detailSize != 0) return fail(ERROR_INVALID_USER_BUFFER);
  if (detail != nullptr && detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W))
    return fail(ERROR_INVALID_USER_BUFFER);
  if (deviceInfo != nullptr && deviceInfo->cbSize != sizeof(SP_DEVINFO_DATA)) return fail(ERROR_INVALID_USER_BUFFER);
  // The usual two steps: a first call with no buffer and size 0 fails here but tells the size, and
  // a second call with that much room gets the path. The device information is filled in only by
  // the call that succeeds.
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

// Returns null for an unknown set, a wrong cbSize or a member number out of range. Callers check
// the set first so that a bad set gives ERROR_INVALID_HANDLE and a bad member
// ERROR_INVALID_PARAMETER. The pointer is good only while the mutex is held.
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
  // Size and type are reported before the buffer is checked, so a call without a buffer can still
  // learn them.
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
  // Counted in characters with the NUL, not in bytes; the copy below multiplies by the character
  // size.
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
  // Looks in the live tree and not in a set, so a node taken from a set before its disk was pulled
  // is no longer found.
  auto found = nodes_.find(child);
  if (found == nodes_.end()) return CR_NO_SUCH_DEVINST;
  auto plugged = disks_.find(found->second.diskId);
  // The injected failure applies to the disk's own node only; its ancestors still answer. The
  // stored number is returned directly as a CONFIGRET and is not set as the last error.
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
  // The buffer must have room for the NUL as well; on failure nothing is written.
  if (bufferChars < id.size() + 1) return CR_BUFFER_SMALL;
  std::memcpy(buffer, id.c_str(), (id.size() + 1) * sizeof(wchar_t));
  return CR_SUCCESS;
}

// ---- disks and volumes ----

const Volume* SimulatedMachine::findVolume(wchar_t letter) const {
  letter = static_cast<wchar_t>(std::towupper(letter));
  if (letter < L'A' || letter > L'Z') return nullptr;
  for (const auto& [id, plugged] : disks_)
    for (const Volume& volume : plugged.disk.volumes)
      if (volume.letter == letter) return &volume;
  for (const Volume& volume : looseVolumes_)
    if (volume.letter == letter) return &volume;
  return nullptr;
}

// Expects the name without its trailing backslash, as nameVolumes stores it; letter case does not
// matter.
const Volume* SimulatedMachine::findVolumeByName(const std::wstring& name) const {
  for (const auto& [id, plugged] : disks_)
    for (const Volume& volume : plugged.disk.volumes)
      if (equalNoCase(volume.name, name)) return &volume;
  for (const Volume& volume : looseVolumes_)
    if (equalNoCase(volume.name, name)) return &volume;
  return nullptr;
}

Volume* SimulatedMachine::findVolumeAt(const std::wstring& root) {
  const std::wstring path = withoutTrailingBackslash(root);
  const Volume* found = nullptr;
  // Two characters ending in a colon are a drive letter, so both "E:" and "E:\" arrive here as
  // "E:". Anything else is tried as a volume name.
  if (path.size() == 2 && path[1] == L':')
    found = findVolume(path[0]);
  else
    found = findVolumeByName(path);
  // The lookups are shared with const methods and return const pointers. Dropping const is allowed
  // because this method is not const and the volumes are part of this object.
  return const_cast<Volume*>(found);
}

const Disk* SimulatedMachine::diskOfVolume(const Volume& volume) const {
  for (const auto& [id, plugged] : disks_)
    for (const Volume& own : plugged.disk.volumes)
      if (&own == &volume) return &plugged.disk;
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
  // Devices are opened, never created, so any other disposition is refused.
  if (disposition != OPEN_EXISTING) return refuse(ERROR_ACCESS_DENIED);
  const std::wstring name(path);
  OpenObject object;
  object.access = access;
  // "\\.\X:" and "\\?\Volume{GUID}" name a volume (the name with a trailing backslash is its root
  // folder, not the volume device).
  const bool byLetter = name.size() == 6 && name.compare(0, 4, L"\\\\.\\") == 0 && name[5] == L':';
  // An empty name fails the comparison with the 11-character prefix, so back() is never called on
  // an empty string.
  const bool byName = name.compare(0, 11, L"\\\\?\\Volume{") == 0 && name.back() == L'}';
  if (byLetter || byName) {
    const Volume* volume = byLetter ? findVolume(name[4]) : findVolumeByName(name);
    if (volume == nullptr) return refuse(ERROR_FILE_NOT_FOUND);
    if (volume->openFails) return refuse(ERROR_ACCESS_DENIED);
    // The handle keeps the name and not a pointer: the volume may vanish when its disk is pulled
    // or repartitioned, and the next control call then looks it up in vain and reports the device
    // gone.
    object.volumeName = volume->name;
  } else {
    const std::wstring physicalPrefix = L"\\\\.\\PhysicalDrive";
    for (const auto& [id, plugged] : disks_) {
      bool byPath = equalNoCase(name, plugged.disk.interfacePath);
      // The whole rest after the prefix has to equal the number, so PhysicalDrive1 does not match
      // disk 10.
      bool byNumber = name.compare(0, physicalPrefix.size(), physicalPrefix) == 0 &&
                      name.substr(physicalPrefix.size()) == std::to_wstring(plugged.disk.deviceNumber);
      if (byPath || byNumber) {
        object.diskId = id;
        break;
      }
    }
    // Id 0 stands for "no disk" here and in DeviceIoControl, so a plugged disk must never be given
    // that id.
    if (object.diskId == 0) return refuse(ERROR_FILE_NOT_FOUND);
    const auto& failures = disks_.at(object.diskId).disk.failures;
    if (auto failure = failures.find(DiskQuery::Open); failure != failures.end()) return refuse(failure->second);
    // This failure spares an open with access 0, which can still ask the questions that need no
    // access, such as the device number or the storage descriptor.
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
  // Cleared first, so a call that fails early reports 0 bytes instead of whatever the caller had
  // there.
  if (bytesReturned) *bytesReturned = 0;
  auto found = handles_.find(reinterpret_cast<std::uintptr_t>(device));
  if (found == handles_.end()) return fail(ERROR_INVALID_HANDLE);
  const OpenObject& object = found->second;
  // The access granted at open time is checked before the device is looked up, so a handle without
  // the needed rights gets ERROR_ACCESS_DENIED even when its disk is gone.
  if (!accessAllows(object.access, controlCode)) return fail(ERROR_ACCESS_DENIED);
  if (object.diskId != 0) {
    auto plugged = disks_.find(object.diskId);
    if (plugged == disks_.end()) return fail(kErrorDeviceGone);
    return diskControl(plugged->second, controlCode, input, inputSize, output, outputSize, bytesReturned);
  }
  const Volume* volume = findVolumeByName(object.volumeName);
  if (volume == nullptr) return fail(kErrorDeviceGone);
  return volumeControl(*volume, controlCode, output, outputSize, bytesReturned);
}

// Called by DeviceIoControl with the mutex held and the handle's access already checked. Only the
// three requests that change the partition table use `plugged` itself; the rest read the disk.
BOOL SimulatedMachine::diskControl(PluggedDisk& plugged, DWORD controlCode, const void* input, DWORD inputSize,
                                   void* output, DWORD outputSize, DWORD* bytesReturned) {
  const Disk& disk = plugged.disk;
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
        // Built for each request, so a changed serial number shows in the next answer.
        reply = buildDescriptor(disk);
      } else if (query.PropertyId == StorageAccessAlignmentProperty && disk.logicalSectorSize != 0) {
        STORAGE_ACCESS_ALIGNMENT_DESCRIPTOR alignment{};
        alignment.Version = sizeof alignment;
        alignment.Size = sizeof alignment;
        alignment.BytesPerCacheLine = 64;
        alignment.BytesPerLogicalSector = disk.logicalSectorSize;
        // Reports at least 4096 bytes per physical sector: a logical size of 512 gives 4096, and
        // 4096 stays as it is. A logical size of 0 means that the disk does not support this
        // property at all.
        alignment.BytesPerPhysicalSector = std::max<DWORD>(disk.logicalSectorSize, 4096);
        reply.resize(sizeof alignment);
        std::memcpy(reply.data(), &alignment, sizeof alignment);
      } else {
        return fail(kErrorUnsupported);
      }
      // Comes after the property has been recognised, so an existence query succeeds for supported
      // properties and fails for the rest.
      if (query.QueryType == PropertyExistsQuery) return TRUE;
      if (query.QueryType != PropertyStandardQuery) return fail(ERROR_INVALID_PARAMETER);
      if (outputSize == 0) return TRUE;
      // Eight bytes are enough for a first call: they hold Version and Size, from which the caller
      // sizes its second buffer. A UsbStick with a serial number of 10 characters reports a Size
      // of 114.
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
      // A whole-disk handle is answered with one partition that starts at 0 and spans the disk.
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
    case IOCTL_DISK_GET_LENGTH_INFO: {
      GET_LENGTH_INFORMATION length{};
      length.Length.QuadPart = disk.length;
      return answer(length, output, outputSize, bytesReturned);
    }
    case IOCTL_DISK_CREATE_DISK:
      return createDisk(plugged, input, inputSize);
    case IOCTL_DISK_SET_DRIVE_LAYOUT_EX:
      return setLayout(plugged, input, inputSize);
    case IOCTL_DISK_UPDATE_PROPERTIES:
      updateProperties(plugged);
      return TRUE;
    case IOCTL_DISK_GET_DRIVE_LAYOUT_EX: {
      std::vector<BYTE> layout = plugged.layout;
      if (layout.empty()) {
        // A disk without a partition table, such as one just erased.
        layout.resize(sizeof(DRIVE_LAYOUT_INFORMATION_EX), 0);
        reinterpret_cast<DRIVE_LAYOUT_INFORMATION_EX*>(layout.data())->PartitionStyle = PARTITION_STYLE_RAW;
      }
      // The layout is returned whole or not at all. After setLayout this is the new table, even
      // before its volumes have been made.
      if (output == nullptr || outputSize < layout.size()) return fail(ERROR_INSUFFICIENT_BUFFER);
      std::memcpy(output, layout.data(), layout.size());
      if (bytesReturned) *bytesReturned = static_cast<DWORD>(layout.size());
      return TRUE;
    }
    default:
      return fail(kErrorUnknownRequest);
  }
}

BOOL SimulatedMachine::createDisk(PluggedDisk& plugged, const void* input, DWORD inputSize) {
  if (input == nullptr || inputSize < sizeof(CREATE_DISK)) return fail(ERROR_INVALID_PARAMETER);
  CREATE_DISK create;
  std::memcpy(&create, input, sizeof create);
  if (create.PartitionStyle != PARTITION_STYLE_MBR) return fail(kErrorUnsupported);
  // A new, empty partition table: the volumes of the old one are gone.
  plugged.disk.volumes.clear();
  std::vector<BYTE> layout(sizeof(DRIVE_LAYOUT_INFORMATION_EX), 0);
  auto* empty = reinterpret_cast<DRIVE_LAYOUT_INFORMATION_EX*>(layout.data());
  empty->PartitionStyle = PARTITION_STYLE_MBR;
  empty->PartitionCount = 0;
  empty->Mbr.Signature = create.Mbr.Signature;
  plugged.layout = std::move(layout);
  // Drops a layout that was set but not yet applied, so that a later update cannot bring its
  // volumes back.
  plugged.layoutPending = false;
  if (!plugged.disk.imageFile.empty()) {
    if (DWORD error = writeFirstSector(plugged.disk.imageFile, buildMasterBootRecord(create.Mbr.Signature, nullptr, 0)))
      return fail(error);
  }
  return TRUE;
}

BOOL SimulatedMachine::setLayout(PluggedDisk& plugged, const void* input, DWORD inputSize) {
  const DWORD header = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);
  if (input == nullptr || inputSize < header) return fail(ERROR_INVALID_PARAMETER);
  // Only the header is copied at first, because its partition count is needed to work out the size
  // of the whole layout.
  DRIVE_LAYOUT_INFORMATION_EX fixed;
  std::memcpy(&fixed, input, header);
  // One table of four entries takes 48 + 4 * 144 = 624 bytes.
  const DWORD needed = header + fixed.PartitionCount * static_cast<DWORD>(sizeof(PARTITION_INFORMATION_EX));
  // An MBR layout always comes in whole tables of four entries.
  if (fixed.PartitionStyle != PARTITION_STYLE_MBR || fixed.PartitionCount % 4 != 0 || inputSize < needed)
    return fail(ERROR_INVALID_PARAMETER);
  std::vector<BYTE> layout(static_cast<const BYTE*>(input), static_cast<const BYTE*>(input) + needed);
  const auto* partitions = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(layout.data())->PartitionEntry;
  for (DWORD i = 0; i < fixed.PartitionCount; ++i) {
    const PARTITION_INFORMATION_EX& partition = partitions[i];
    if (partition.Mbr.PartitionType == PARTITION_ENTRY_UNUSED) continue;
    const LONGLONG end = partition.StartingOffset.QuadPart + partition.PartitionLength.QuadPart;
    // A used partition must start after sector 0, which holds the table itself, on a sector
    // boundary, have a positive length and end within the disk. One bad entry refuses the whole
    // layout before anything is changed.
    if (partition.StartingOffset.QuadPart < kSectorBytes || partition.PartitionLength.QuadPart <= 0 ||
        end > plugged.disk.length || partition.StartingOffset.QuadPart % kSectorBytes != 0)
      return fail(ERROR_INVALID_PARAMETER);
  }
  // The image is written before the new layout is stored, so a failed write leaves the disk's old
  // layout and volumes in place.
  if (!plugged.disk.imageFile.empty()) {
    if (DWORD error = writeFirstSector(plugged.disk.imageFile,
                                       buildMasterBootRecord(fixed.Mbr.Signature, partitions, fixed.PartitionCount)))
      return fail(error);
  }
  plugged.layout = std::move(layout);
  // The disk's volumes stay as they are until IOCTL_DISK_UPDATE_PROPERTIES arrives; leaving that
  // request out means the new partitions never appear as volumes.
  plugged.layoutPending = true;
  return TRUE;
}

void SimulatedMachine::updateProperties(PluggedDisk& plugged) {
  // An update without a new layout changes nothing, so repeating the request does not give the
  // volumes new names or letters.
  if (!plugged.layoutPending) return;
  plugged.layoutPending = false;
  plugged.disk.volumes.clear();
  const auto* layout = reinterpret_cast<const DRIVE_LAYOUT_INFORMATION_EX*>(plugged.layout.data());
  for (DWORD i = 0; i < layout->PartitionCount; ++i) {
    const PARTITION_INFORMATION_EX& partition = layout->PartitionEntry[i];
    if (!IsRecognizedPartition(partition.Mbr.PartitionType)) continue;
    Volume volume;
    // The volumes made so far are already in the disk's list, so freeLetter skips their letters
    // and each partition gets the next free one. With no letter left the volume gets 0 and can be
    // reached only by name.
    volume.letter = plugged.disk.lettersForNewVolumes ? freeLetter() : 0;
    volume.label.reset();  // no file system yet
    volume.dosDevice = L"\\Device\\HarddiskVolume" + std::to_wstring(40 + nextVolumeName_);
    // Numbered by table slot, so skipped entries leave gaps: with slots 0 and 2 in use the numbers
    // are 1 and 3.
    volume.partitionNumber = i + 1;
    volume.offset = partition.StartingOffset.QuadPart;
    volume.length = partition.PartitionLength.QuadPart;
    volume.hiddenScans = plugged.disk.newVolumeHiddenScans;
    plugged.disk.volumes.push_back(std::move(volume));
  }
  // Gives the new volumes their names and disk number. The names are fresh, so a handle opened on
  // one of the old volumes no longer finds anything.
  nameVolumes(plugged.disk);
}

BOOL SimulatedMachine::volumeControl(const Volume& volume, DWORD controlCode, void* output, DWORD outputSize,
                                     DWORD* bytesReturned) const {
  switch (controlCode) {
    case IOCTL_STORAGE_GET_DEVICE_NUMBER: {
      // A volume spread over several disks has no single device number, so the caller has to ask
      // for its extents instead.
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
      // How many extents fit the buffer. For a volume on two disks 8 + 2 * 24 = 56 bytes are
      // needed; a buffer of 32 has room for one, so the count says 2, one extent is filled in and
      // the call ends with ERROR_MORE_DATA.
      const DWORD room =
          static_cast<DWORD>((outputSize - offsetof(VOLUME_DISK_EXTENTS, Extents)) / sizeof(DISK_EXTENT));
      const Disk* disk = diskOfVolume(volume);
      LONGLONG length = volume.length;
      // Length 0 means the rest of the disk from the volume's offset. Where that cannot be worked
      // out, as for a volume that belongs to no disk, it is taken as 1 GiB.
      if (length == 0) length = disk && disk->length > volume.offset ? disk->length - volume.offset : 1024 * kOneMiB;
      for (DWORD i = 0; i < disks.size() && i < room; ++i) {
        extents->Extents[i].DiskNumber = disks[i];
        extents->Extents[i].StartingOffset.QuadPart = volume.offset;
        extents->Extents[i].ExtentLength.QuadPart = length;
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
  auto add = [&mask](const Volume& volume) {
    if (volume.letter >= L'A' && volume.letter <= L'Z') mask |= 1u << (volume.letter - L'A');
  };
  for (const auto& [id, plugged] : disks_) std::for_each(plugged.disk.volumes.begin(), plugged.disk.volumes.end(), add);
  std::for_each(looseVolumes_.begin(), looseVolumes_.end(), add);
  ::SetLastError(ERROR_SUCCESS);
  // With C and E present the mask is 0x14. An empty mask is also how the Win32 function reports
  // failure, so the last error is cleared above to tell the two apart.
  return mask;
}

UINT SimulatedMachine::GetDriveType(const wchar_t* root) {
  std::lock_guard guard(mutex_);
  // Only the root form "E:\" is accepted, while QueryDosDevice takes "E:" without the backslash.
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
  // The copy above has already written the first NUL. A name of 24 characters needs 26: the NULs
  // are at 24 and 25.
  target[needed - 1] = L'\0';
  return needed;
}

BOOL SimulatedMachine::GetVolumeInformation(const wchar_t* root, wchar_t* label, DWORD labelChars) {
  std::lock_guard guard(mutex_);
  if (root == nullptr || std::wcslen(root) != 3 || root[1] != L':' || root[2] != L'\\') return fail(ERROR_INVALID_NAME);
  const Volume* volume = findVolume(root[0]);
  if (volume == nullptr) return fail(ERROR_PATH_NOT_FOUND);
  // No label means no file system to read: an optical drive is then reported as having no disc,
  // any other volume as unformatted. An empty label is a formatted volume without a name and
  // succeeds.
  if (!volume->label) return fail(volume->driveType == DRIVE_CDROM ? ERROR_NOT_READY : ERROR_UNRECOGNIZED_VOLUME);
  if (label != nullptr) {
    if (labelChars < volume->label->size() + 1) return fail(ERROR_BAD_LENGTH);
    std::memcpy(label, volume->label->c_str(), (volume->label->size() + 1) * sizeof(wchar_t));
  }
  return TRUE;
}

// ---- volumes by name ----

HANDLE SimulatedMachine::FindFirstVolume(wchar_t* volumeName, DWORD nameChars) {
  // The names are a snapshot for the whole search: a volume that is pulled while the search is
  // open is still listed by FindNextVolume.
  std::vector<std::wstring> names;
  {
    std::lock_guard guard(mutex_);
    auto take = [&names](Volume& volume) {
      // A volume that has just arrived is not mounted yet: this search misses it.
      if (volume.hiddenScans > 0) {
        // Each search uses up one of the volume's hidden scans, so a count of 2 hides it from two
        // searches and the third one lists it. Callers that wait for a new volume must therefore
        // start a new search each time.
        --volume.hiddenScans;
        return;
      }
      names.push_back(volume.name + L"\\");
    };
    for (auto& [id, plugged] : disks_) std::for_each(plugged.disk.volumes.begin(), plugged.disk.volumes.end(), take);
    std::for_each(looseVolumes_.begin(), looseVolumes_.end(), take);
  }
  if (names.empty()) {
    ::SetLastError(ERROR_NO_MORE_FILES);
    return INVALID_HANDLE_VALUE;
  }
  if (volumeName == nullptr || nameChars < names.front().size() + 1) {
    ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  std::memcpy(volumeName, names.front().c_str(), (names.front().size() + 1) * sizeof(wchar_t));
  std::lock_guard guard(mutex_);
  std::uintptr_t handle = nextHandle_;
  nextHandle_ += 4;
  // The first name has just been delivered, so FindNextVolume goes on at index 1.
  volumeSearches_[handle] = {std::move(names), 1};
  ::SetLastError(ERROR_SUCCESS);
  return reinterpret_cast<HANDLE>(handle);
}

BOOL SimulatedMachine::FindNextVolume(HANDLE find, wchar_t* volumeName, DWORD nameChars) {
  std::lock_guard guard(mutex_);
  auto found = volumeSearches_.find(reinterpret_cast<std::uintptr_t>(find));
  if (found == volumeSearches_.end()) return fail(ERROR_INVALID_HANDLE);
  VolumeSearch& search = found->second;
  if (search.next >= search.names.size()) return fail(ERROR_NO_MORE_FILES);
  const std::wstring& name = search.names[search.next];
  // A buffer that is too small does not move the search on, so the same name can be asked for
  // again with more room.
  if (volumeName == nullptr || nameChars < name.size() + 1) return fail(ERROR_FILENAME_EXCED_RANGE);
  std::memcpy(volumeName, name.c_str(), (name.size() + 1) * sizeof(wchar_t));
  ++search.next;
  return TRUE;
}

BOOL SimulatedMachine::FindVolumeClose(HANDLE find) {
  std::lock_guard guard(mutex_);
  if (volumeSearches_.erase(reinterpret_cast<std::uintptr_t>(find)) == 0) return fail(ERROR_INVALID_HANDLE);
  return TRUE;
}

BOOL SimulatedMachine::GetVolumePathNamesForVolumeName(const wchar_t* volumeName, wchar_t* pathNames,
                                                       DWORD pathNamesChars, DWORD* returnedChars) {
  std::lock_guard guard(mutex_);
  // The name must be given as FindFirstVolumeW gives it, with its trailing backslash.
  if (volumeName == nullptr || std::wcslen(volumeName) == 0 || volumeName[std::wcslen(volumeName) - 1] != L'\\')
    return fail(ERROR_INVALID_NAME);
  const Volume* volume = findVolumeByName(withoutTrailingBackslash(volumeName));
  if (volume == nullptr) return fail(ERROR_FILE_NOT_FOUND);
  // A list of NUL-terminated paths ended by one more NUL: "E:\", or nothing for a volume without letter.
  std::wstring list;
  // Built from single characters because the path's NUL has to be part of the string; appending a
  // literal would stop at it. "E:\" gives 4 characters and the closing NUL makes 5, while a volume
  // without a letter returns just 1.
  if (volume->letter != 0) list += std::wstring{volume->letter, L':', L'\\', L'\0'};
  list += L'\0';
  // Set before the size check, so a caller that gets ERROR_MORE_DATA knows how much room to bring.
  if (returnedChars) *returnedChars = static_cast<DWORD>(list.size());
  if (pathNames == nullptr || pathNamesChars < list.size()) return fail(ERROR_MORE_DATA);
  std::memcpy(pathNames, list.data(), list.size() * sizeof(wchar_t));
  return TRUE;
}

}  // namespace simulated
