// The progress display's side of an erasure: the engine's progress callback and the two commands that
// begin a run and ask it to stop, all of which change only the drive record. The window shows the
// record in its row when it is told.
//
// Threads: ShredProgressCallback runs on the worker that calls it (the engine, the shred worker, the
// formatter). It takes the drive table's lock by polling (lowering its thread's priority while it
// waits), changes the record's fields, leaves the lock and posts WM_DRIVE_PROGRESS with the device
// number to the window's mailbox, and the window repaints that row from the record on its own thread. So no worker ever
// waits for the window, and the window may take the lock itself at any time. Nothing is lost when the
// window is slow: the record holds the last state, and one message per record is on its way at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "components/engine/TVRVelmorad.h"
#include "discovery/drive_record.h"
#include "discovery/drive_table.h"
#include "framework/window_mailbox.h"
#include "shredding/shred_thread.h"

namespace progress {

// The bytes of one run over its time, for its speed and time left. Kept per disk by the display, under
// the table's lock; a run's first percent starts it afresh.
struct RunMeter {
  std::int64_t firstMs = 0;     // the engine's first report of the run
  std::uint64_t jobBytes = 0;   // the bytes of the whole job, as that first report counted them
  std::uint64_t bytesLeft = 0;  // at the latest report
  bool started = false;
};

// The callback's context: the table whose records it changes and the mailbox of the window it tells
// (none: the records change and nobody is told, as in tests). One per window, outliving every worker;
// `mailbox` is read and changed under the table's lock.
struct ProgressDisplay {
  discovery::DriveTable* table = nullptr;
  std::shared_ptr<framework::WindowMailbox> mailbox;
  std::unordered_map<std::uint32_t, RunMeter> meters;  // by device number, under the table's lock
};

// The estimate of the time left waits this long for data: before it, the column shows "-:--:--".
inline constexpr std::int64_t kEstimateAfterMs = 2000;

// The engine's progress callback (TVRProgressCallback). `context` is a ProgressDisplay, `id` the disk's
// device number, `code` a percent (0 to 100) or a status code: 200 erased, 300 format started, 301 to
// 399 the format's percent + 300, 400 format ended, -3 aborted, other negative values failures.
void __stdcall ShredProgressCallback(void* context, unsigned int id, int code, unsigned long long bytesLeft,
                                     unsigned long long reserved, double speed);

// What a shred worker is given to report into this display.
shredding::ProgressSink MakeProgressSink(ProgressDisplay& display) noexcept;

// What one code did to a record.
struct CodeOutcome {
  bool changed = false;  // the row must be repainted
  bool failed = false;   // a failure code (it is traced)
};

// The callback's work on one record and its run's meter, with the table's lock held; `nowMs` in
// milliseconds since 1970. Progress codes are shown at most once per second of the clock (the meter
// takes every one); status codes always. The speed is the bytes written and read back so far over the
// time since the run's first report, the time left the bytes left of the whole job at that speed; at
// the end the speed is the mean of the whole run and no time is left to show.
CodeOutcome ApplyProgressCode(discovery::DriveRecord& record, RunMeter& meter, int code, unsigned long long bytesLeft,
                              std::int64_t nowMs);

// Start (window's thread, lock held): the record is Busy and its row shows a fresh run.
void BeginErasure(discovery::DriveRecord& record, std::int64_t now);
// Abort (window's thread, lock held): the engine is asked to stop; the row says so until it has.
void RequestAbort(discovery::DriveRecord& record);

}  // namespace progress
