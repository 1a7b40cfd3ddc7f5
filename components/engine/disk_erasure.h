// Erasure of a whole physical drive: refuses disks that must not be erased, locks and dismounts every
// volume on the disk for the whole job, runs the passes, then tells Windows the layout changed.
#pragma once

#include "components/engine/disk_system.h"
#include "components/engine/shred_job.h"

namespace velmorad {

struct DiskErasureSettings {
  DWORD lockRetryMs = 5000;  // how long a lock that another program holds is retried
  DWORD lockRetryStepMs = 200;
  JobSettings job;
};

// Returns one of the TVR_SHRED_* results.
int EraseDisk(DiskSystem& system, wchar_t driveLetter, unsigned deviceNumber, int algorithm,
              const volatile unsigned char* abortFlag, const JobHooks& hooks, const DiskErasureSettings& settings = {});

// Runs the passes of `algorithm` on an opened target with a fresh key (shared by disks and image files).
int ShredOpenedTarget(BlockTarget& target, int algorithm, const volatile unsigned char* abortFlag,
                      const JobHooks& hooks, const JobSettings& settings = {});

// Result for a failure to open a disk, file or volume.
int ResultForOpenError(DWORD error);

}  // namespace velmorad
