/*
 * Maps volumes and paths to the physical drives they lie on, and opens those drives and volumes
 * for an erasure. Names listed by Volumes can go to DisksOfVolume, which tells the disk numbers,
 * and to OpenVolume, which yields the object that locks and dismounts. Paths from ProtectedPaths
 * can go through DisksOfPath to find the disks the running system depends on. Win32DiskSystem
 * keeps no state here: open handles belong to the targets and locks it gives out. Operations that
 * can fail return the Windows error code and put their result behind a pointer.
 */
#include "components/engine/win32_disk_system.h"

#include <winioctl.h>

#include "components/engine/disk_erasure.h"
#include "components/engine/win32_target.h"
#include "framework/unique_resource.h"

namespace velmorad {

// Both factors count: with four requests in flight, a chunk may be at most a quarter of the limit.
// Raising either one past that stops the build.
static_assert(uint64_t(DiskJobSettings().chunkBytes) * Win32DiskSystem::kRequestsInFlight <= kDiskBytesInFlightLimit,
              "an aborted erasure of a slow stick must not wait for more than a second of writes");

namespace {

// Volume paths name the volume's root ("\\?\Volume{...}\", "E:\"); the device itself is that path
// without its trailing backslash ("\\.\E:" for a letter).
std::wstring VolumeDevicePath(const std::wstring& volume) {
  std::wstring path = volume;
  if (!path.empty() && path.back() == L'\\') path.pop_back();
  // The backslash is gone by now, so "E:\" has shrunk to two characters and becomes "\\.\E:",
  // while a longer "\\?\Volume{...}" name stays as it is. With the backslash left on, CreateFileW
  // would open the root folder instead of the volume.
  if (path.size() == 2 && path[1] == L':') path = L"\\\\.\\" + path;
  return path;
}

// A volume lock belongs to the handle that took it, so locking, dismounting and unlocking share
// volume_, and the lock lasts as long as this object.
class Win32VolumeLock final : public VolumeLock {
 public:
  explicit Win32VolumeLock(framework::unique_hfile volume) : volume_(std::move(volume)) {}
  ~Win32VolumeLock() override {
    DWORD got = 0;
    // The destructor body runs before the members are destroyed, so the handle is still open for
    // the unlock.
    if (locked_) DeviceIoControl(volume_.get(), FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &got, nullptr);
  }
  // One attempt, with no retry or wait here. The outcome goes to locked_, which tells the
  // destructor whether there is anything to unlock.
  DWORD TryLock() override { return Control(FSCTL_LOCK_VOLUME, &locked_); }
  DWORD Dismount() override {
    // A dismount has nothing to undo later, so its outcome is not kept beyond the returned code.
    bool done = false;
    return Control(FSCTL_DISMOUNT_VOLUME, &done);
  }

 private:
  DWORD Control(DWORD code, bool* succeeded) {
    DWORD got = 0;
    *succeeded = DeviceIoControl(volume_.get(), code, nullptr, 0, nullptr, 0, &got, nullptr) != FALSE;
    return *succeeded ? ERROR_SUCCESS : GetLastError();
  }

  framework::unique_hfile volume_;
  bool locked_ = false;
};

// Volume searches have their own close function; CloseHandle would be wrong for them.
struct VolumeFindTraits {
  using type = HANDLE;
  static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(HANDLE h) noexcept { FindVolumeClose(h); }
};

// The cast is unchecked: the disk must be a Win32Target, as OpenDisk creates.
HANDLE DiskHandle(BlockTarget& disk) { return static_cast<Win32Target&>(disk).Handle(); }

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH * 2];
  DWORD n = GetModuleFileNameW(module, path, ARRAYSIZE(path));
  // A result equal to the buffer size means the path was cut. It is answered as empty, since a cut
  // path would name something else.
  return n > 0 && n < ARRAYSIZE(path) ? std::wstring(path, n) : std::wstring();
}

// The page files in use, as the memory manager lists them ("\??\C:\pagefile.sys").
std::vector<std::wstring> PageFiles() {
  std::vector<std::wstring> files;
  const wchar_t* key = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
  DWORD bytes = 0;
  // The first call passes no buffer and only learns the size in bytes.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"ExistingPageFiles", RRF_RT_REG_MULTI_SZ, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes == 0) {
    return files;
  }
  // The size is in bytes, so 40 bytes give 20 characters, plus one zero that the second call
  // cannot overwrite because it is told the original size. The walk below therefore finds an end
  // even if the stored list lacks one.
  std::wstring data(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key, L"ExistingPageFiles", RRF_RT_REG_MULTI_SZ, nullptr, data.data(), &bytes) !=
      ERROR_SUCCESS) {
    return files;
  }
  // The entries stand one after another, each closed by a zero; an empty entry ends the list.
  for (const wchar_t* p = data.c_str(); *p; p += wcslen(p) + 1) {
    std::wstring entry = p;
    if (entry.rfind(L"\\??\\", 0) == 0) entry.erase(0, 4);
    if (entry.size() >= 3 && entry[1] == L':') files.push_back(entry);
  }
  return files;
}

}  // namespace

// On false, *deviceNumber is left untouched.
bool WholeDiskNumber(HANDLE device, unsigned* deviceNumber) {
  STORAGE_DEVICE_NUMBER number{};
  DWORD got = 0;
  if (!DeviceIoControl(device, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof number, &got, nullptr)) {
    return false;
  }
  // A volume or partition answers with its partition number; the whole disk with 0.
  if (number.DeviceType != FILE_DEVICE_DISK || number.PartitionNumber != 0) return false;
  *deviceNumber = number.DeviceNumber;
  return true;
}

DWORD Win32DiskSystem::OpenDisk(unsigned deviceNumber, std::unique_ptr<BlockTarget>* disk) {
  DWORD error = ERROR_SUCCESS;
  std::unique_ptr<Win32Target> t =
      Win32Target::Open(L"\\\\.\\PhysicalDrive" + std::to_wstring(deviceNumber), kRequestsInFlight, &error);
  if (!t) return error;
  *disk = std::move(t);
  return ERROR_SUCCESS;
}

DWORD Win32DiskSystem::CheckWritable(BlockTarget& disk) {
  DWORD got = 0;
  if (DeviceIoControl(DiskHandle(disk), IOCTL_DISK_IS_WRITABLE, nullptr, 0, nullptr, 0, &got, nullptr)) {
    return ERROR_SUCCESS;
  }
  // Only a definite "write-protected" stops the job here; the writes themselves report anything else.
  return GetLastError() == ERROR_WRITE_PROTECT ? ERROR_WRITE_PROTECT : ERROR_SUCCESS;
}

// Makes Windows drop its cached partition table and read the disk's again. A failure is not
// reported to the caller.
void Win32DiskSystem::UpdateProperties(BlockTarget& disk) {
  DWORD got = 0;
  DeviceIoControl(DiskHandle(disk), IOCTL_DISK_UPDATE_PROPERTIES, nullptr, 0, nullptr, 0, &got, nullptr);
}

// Enumerates by volume name rather than by drive letter, so volumes without a letter are found
// too.
std::vector<std::wstring> Win32DiskSystem::Volumes() {
  std::vector<std::wstring> volumes;
  wchar_t name[MAX_PATH];
  framework::unique_resource<VolumeFindTraits> find(FindFirstVolumeW(name, ARRAYSIZE(name)));
  if (!find) return volumes;
  // FindFirstVolumeW has already filled in the first name, so it is stored before the next is
  // asked for.
  do {
    volumes.emplace_back(name);
  } while (FindNextVolumeW(find.get(), name, ARRAYSIZE(name)));
  return volumes;
}

DWORD Win32DiskSystem::DisksOfVolume(const std::wstring& volume, std::vector<DWORD>* disks) {
  // Access 0 is enough to query the extents and asks for no right to read or write the volume.
  framework::unique_hfile h(CreateFileW(VolumeDevicePath(volume).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return GetLastError();
  // Room for 32 extents: a volume spanning more disks than that is no removable stick.
  struct {
    // The head already contains one extent and the other 31 follow it directly, so Extents[i]
    // stays inside this struct for i up to 31.
    VOLUME_DISK_EXTENTS head;
    DISK_EXTENT more[31];
  } extents{};
  DWORD got = 0;
  // With more extents than fit, the query fails with ERROR_MORE_DATA, so the caller gets an error
  // and not a partial list.
  if (!DeviceIoControl(h.get(), IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, nullptr, 0, &extents, sizeof extents, &got,
                       nullptr)) {
    return GetLastError();
  }
  disks->clear();
  // A number is added per extent, so a volume with two extents on disk 1 and one on disk 2 can
  // give 1, 1, 2.
  for (DWORD i = 0; i < extents.head.NumberOfDiskExtents && i < 32; ++i) {
    disks->push_back(extents.head.Extents[i].DiskNumber);
  }
  return ERROR_SUCCESS;
}

// Goes from the path to its mount point, then to the volume name, then to the disks. A volume
// mounted in a folder thus leads to its own disk, not to that of the drive letter in the path.
DWORD Win32DiskSystem::DisksOfPath(const std::wstring& path, std::vector<DWORD>* disks) {
  wchar_t mountPoint[MAX_PATH];
  if (!GetVolumePathNameW(path.c_str(), mountPoint, ARRAYSIZE(mountPoint))) return GetLastError();
  disks->clear();
  // A network path lies on no local disk: success with an empty list.
  if (GetDriveTypeW(mountPoint) == DRIVE_REMOTE) return ERROR_SUCCESS;
  wchar_t volume[MAX_PATH];
  if (!GetVolumeNameForVolumeMountPointW(mountPoint, volume, ARRAYSIZE(volume))) return GetLastError();
  return DisksOfVolume(volume, disks);
}

std::vector<std::wstring> Win32DiskSystem::ProtectedPaths() {
  std::vector<std::wstring> paths;
  wchar_t windows[MAX_PATH];
  // When the buffer is too small the call returns the size it needs, hence the upper bound.
  UINT n = GetWindowsDirectoryW(windows, ARRAYSIZE(windows));
  if (n > 0 && n < ARRAYSIZE(windows)) paths.emplace_back(windows, n);
  for (std::wstring& f : PageFiles()) paths.push_back(std::move(f));
  HMODULE self = nullptr;
  // The address of a function in this module identifies the module the code runs in. The reference
  // count is unchanged, so there is nothing to free.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ModulePath), &self);
  // The null handle stands for the program's executable. If this code is linked into it, the same
  // path is listed twice.
  for (HMODULE module : {self, static_cast<HMODULE>(nullptr)}) {
    std::wstring p = ModulePath(module);
    if (!p.empty()) paths.push_back(p);
  }
  return paths;
}

// Opens the volume without locking it; that waits for TryLock. Sharing read and write lets the
// open succeed while others still use the volume.
DWORD Win32DiskSystem::OpenVolume(const std::wstring& volume, std::unique_ptr<VolumeLock>* lock) {
  framework::unique_hfile h(CreateFileW(VolumeDevicePath(volume).c_str(), GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h) return GetLastError();
  *lock = std::make_unique<Win32VolumeLock>(std::move(h));
  return ERROR_SUCCESS;
}

}  // namespace velmorad
