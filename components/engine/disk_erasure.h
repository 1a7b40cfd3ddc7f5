// Erasure of a whole physical drive: refuses disks that must not be erased and disks that another
// erasure is on, locks and dismounts every volume on the disk for the whole job, runs the passes, then
// tells Windows the layout changed.
#pragma once

#include "components/engine/disk_system.h"
#include "components/engine/shred_job.h"

namespace velmorad {

// A disk is erased in chunks of 1 MiB rather than the 4 MiB that image files get (where every request
// costs a system call and little else): a USB stick serves its requests one after the other, so four
// of 1 MiB keep it busy, and even a stick of 5 MB/s that cannot cancel them has finished them within a
// second of an abort.
constexpr JobSettings DiskJobSettings() {
  JobSettings settings;
  settings.chunkBytes = 1u << 20;
  return settings;
}
// What an aborted disk erasure may still have to wait for: the bytes a 5 MB/s stick writes in a second.
inline constexpr uint64_t kDiskBytesInFlightLimit = 5000000;

struct DiskErasureSettings {
  DWORD lockRetryMs = 5000;  // how long a lock that another program holds is retried
  DWORD lockRetryStepMs = 200;
  JobSettings job = DiskJobSettings();
};

// Returns one of the TVR_SHRED_* results.
int EraseDisk(DiskSystem& system, wchar_t driveLetter, unsigned deviceNumber, int algorithm,
              const volatile unsigned char* abortFlag, const JobHooks& hooks, const DiskErasureSettings& settings = {});

// Runs the passes of `algorithm` on an opened target with a fresh key (shared by disks and image files).
int ShredOpenedTarget(BlockTarget& target, int algorithm, const volatile unsigned char* abortFlag,
                      const JobHooks& hooks, const JobSettings& settings = {});

// Result for a failure to open a disk, file or volume.
int ResultForOpenError(DWORD error);
// Result for a target that could not be claimed (TargetClaim): in use, or an internal error.
int ResultForClaimError(DWORD error);

}  // namespace velmorad
