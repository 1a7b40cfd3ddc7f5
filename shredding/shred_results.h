// The codes an erasure job ends with and the status codes it sends to the progress display. The engine's
// results are its own (components/engine/TVRVelmorad.h); the worker adds two for a job in which the
// engine never ran.
#pragma once

#include "components/engine/TVRVelmorad.h"

namespace shredding {

// The engine or the export the job needs is missing: nothing was written.
inline constexpr int kShredEngineMissing = -1;
// The device number no longer belongs to the disk the operator confirmed (another serial or size, or
// the listed disk has gone and another took its number): nothing was written.
inline constexpr int kShredDiskChanged = -100;
// The status text of kShredDiskChanged in the language packs.
inline constexpr wchar_t kDiskChangedStatusKey[] = L"status_failed_disk_changed";

// Status codes beside the engine's percentages and results.
inline constexpr int kStatusFormatStarted = 300;  // 301 to 399: the format's progress, code - 300 percent
inline constexpr int kStatusFormatLast = 399;
inline constexpr int kStatusFormatEnded = 400;
// Instead of 400: the format after a good erasure failed (the disk is erased, but not formatted).
inline constexpr int kStatusFormatFailed = 401;
// After the outcome: the job's report could not be written, whatever the erasure did.
inline constexpr int kStatusReportMissing = 500;

}  // namespace shredding
