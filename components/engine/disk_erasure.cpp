#include "components/engine/disk_erasure.h"

#include <algorithm>
#include <cwctype>
#include <functional>

#include "components/engine/TVRVelmorad.h"
#include "components/engine/algorithms.h"
#include "components/engine/target_claim.h"
#include "components/engine/trace.h"

namespace velmorad {

namespace {

bool Contains(const std::vector<DWORD>& disks, unsigned deviceNumber) {
  return std::find(disks.begin(), disks.end(), static_cast<DWORD>(deviceNumber)) != disks.end();
}

// A disk that holds Windows, a page file or our own binaries is never erased. A protected path whose
// disk cannot be established counts as lying on every disk: nothing is erased on a guess.
bool HoldsProtectedFiles(DiskSystem& system, unsigned deviceNumber) {
  for (const std::wstring& path : system.ProtectedPaths()) {
    std::vector<DWORD> disks;
    if (DWORD e = system.DisksOfPath(path, &disks)) {
      Trace(L"cannot tell which disk holds " + path + L" (error " + Number(e) + L")");
      return true;
    }
    if (Contains(disks, deviceNumber)) return true;
  }
  return false;
}

bool Aborted(const volatile unsigned char* flag) { return flag != nullptr && *flag != 0; }

// Antivirus scanners and Explorer hold volumes open for moments at a time, so a refused lock is
// retried for a few seconds before the job gives up.
// Meanwhile the caller still hears from the job: 0 percent, everything left.
int LockWithRetry(DiskSystem& system, VolumeLock& lock, const volatile unsigned char* abortFlag,
                  const DiskErasureSettings& settings, const std::function<void()>& stillWaiting) {
  for (DWORD waited = 0;; waited += settings.lockRetryStepMs) {
    DWORD e = lock.TryLock();
    if (e == ERROR_SUCCESS) return 0;
    if (Aborted(abortFlag)) return TVR_SHRED_ABORTED;
    if (waited >= settings.lockRetryMs) return TVR_SHRED_VOLUME_IN_USE;
    system.Sleep(settings.lockRetryStepMs);
    stillWaiting();
  }
}

// Locks and dismounts every volume with an extent on the disk, not only the one with the given letter.
int LockVolumesOfDisk(DiskSystem& system, unsigned deviceNumber, const volatile unsigned char* abortFlag,
                      const DiskErasureSettings& settings, const std::function<void()>& stillWaiting,
                      std::vector<std::unique_ptr<VolumeLock>>* locks) {
  for (const std::wstring& volume : system.Volumes()) {
    std::vector<DWORD> disks;
    if (system.DisksOfVolume(volume, &disks) != ERROR_SUCCESS || !Contains(disks, deviceNumber)) continue;
    std::unique_ptr<VolumeLock> lock;
    if (DWORD e = system.OpenVolume(volume, &lock)) return ResultForOpenError(e);
    if (int code = LockWithRetry(system, *lock, abortFlag, settings, stillWaiting)) return code;
    if (DWORD e = lock->Dismount()) {
      Trace(L"dismount of " + volume + L" failed (error " + Number(e) + L")");
      return TVR_SHRED_VOLUME_IN_USE;
    }
    locks->push_back(std::move(lock));
  }
  return 0;
}

}  // namespace

int ResultForOpenError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
      return TVR_SHRED_DISK_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return TVR_SHRED_ACCESS_DENIED;
    case ERROR_WRITE_PROTECT:
      return TVR_SHRED_WRITE_PROTECTED;
    case ERROR_NOT_SUPPORTED:  // neither a disk nor a file: nothing we know the size of
      return TVR_SHRED_REFUSED_DISK;
    default:
      return TVR_SHRED_WRITE_ERROR;
  }
}

int ResultForClaimError(DWORD error) {
  if (error == ERROR_BUSY) return TVR_SHRED_TARGET_IN_USE;
  Trace(L"the target could not be claimed (error " + Number(error) + L")");
  return TVR_SHRED_INTERNAL_ERROR;
}

int ShredOpenedTarget(BlockTarget& target, int algorithm, const volatile unsigned char* abortFlag,
                      const JobHooks& hooks, const JobSettings& settings) {
  if (FindAlgorithm(algorithm) == nullptr) return TVR_SHRED_UNKNOWN_ALGORITHM;
  EraseKey key;
  if (!NewEraseKey(&key)) return TVR_SHRED_INTERNAL_ERROR;
  KeyStream keys(key);
  std::vector<PassPattern> passes = PlanPasses(algorithm, keys);
  return RunShredJob(target, passes, keys, abortFlag, hooks, settings);
}

int EraseDisk(DiskSystem& system, wchar_t driveLetter, unsigned deviceNumber, int algorithm,
              const volatile unsigned char* abortFlag, const JobHooks& hooks, const DiskErasureSettings& settings) {
  if (FindAlgorithm(algorithm) == nullptr) return TVR_SHRED_UNKNOWN_ALGORITHM;
  if (driveLetter != 0) {
    if (!std::iswalpha(driveLetter)) return TVR_SHRED_REFUSED_DISK;
    const std::wstring root{static_cast<wchar_t>(std::towupper(driveLetter)), L':', L'\\'};
    std::vector<DWORD> disks;
    if (system.DisksOfVolume(root, &disks) != ERROR_SUCCESS || !Contains(disks, deviceNumber)) {
      Trace(L"drive " + std::wstring(1, driveLetter) + L": does not lie on disk " + Number(deviceNumber));
      return TVR_SHRED_REFUSED_DISK;
    }
  }
  if (HoldsProtectedFiles(system, deviceNumber)) {
    Trace(L"disk " + Number(deviceNumber) + L" holds Windows, a page file or this program; refused");
    return TVR_SHRED_REFUSED_DISK;
  }
  // Before anything of the disk is opened or locked: a second job on it would fail both.
  TargetClaim claim;
  if (DWORD e = claim.ClaimDisk(deviceNumber)) return ResultForClaimError(e);
  std::unique_ptr<BlockTarget> disk;
  if (DWORD e = system.OpenDisk(deviceNumber, &disk)) return ResultForOpenError(e);
  // The volumes stay locked until the disk's handle is closed and Windows has been told of the new
  // layout (the explicit reset below; on early returns the order does not matter, nothing was written).
  std::vector<std::unique_ptr<VolumeLock>> locks;
  const uint64_t jobBytes = disk->Size() * static_cast<uint64_t>(FindAlgorithm(algorithm)->rounds) * 2;
  auto stillWaiting = [&] {
    if (hooks.progress) hooks.progress(ProgressReport{0, jobBytes, 0.0});
  };
  if (int code = LockVolumesOfDisk(system, deviceNumber, abortFlag, settings, stillWaiting, &locks)) return code;
  if (DWORD e = system.CheckWritable(*disk)) return ResultForWriteError(e);
  int result = ShredOpenedTarget(*disk, algorithm, abortFlag, hooks, settings.job);
  system.UpdateProperties(*disk);
  disk.reset();
  return result;
}

}  // namespace velmorad
