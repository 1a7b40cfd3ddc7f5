// One listed disk: its identification as discovery found it, its volumes, and the state of its erasure.
// Plain data: the row that shows it belongs to the drive list, the worker that erases it to shredding.
//
// A record is shared (std::shared_ptr) by the drive table and by every worker that uses it. Removing a
// disk from the table unlinks its record at once; the record lives on until its last user lets go, so a
// worker never writes into freed memory and the window never waits for a worker.
//
// Which thread writes what (the lock is the table's `DriveTable::lock`):
//  - `identity`, `volumeText`, `driveLetters` and `stale`: the window's thread while it applies a
//    discovery pass, under the lock, because workers copy them;
//  - the erasure fields (`progress` to `repaintPosted`): the shred worker and the progress callback, under
//    the lock; the window reads them under the lock to paint the row;
//  - `state` and `abortRequested`: also read without the lock, hence atomic or one byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "discovery/drive_identity.h"

namespace discovery {

enum class DriveState : std::int32_t {
  Idle = 0,     // never erased since the record was created
  Busy = 1,     // an erasure, or the format after it, is running
  Done = 2,     // the last run ended, successfully or with a failure code
  Aborted = 4,  // the last run was aborted
  Lost = 5,     // the engine hit a write error or the disk went away; the final report moves it on
};

// What the row's status column and button say about the erasure (the progress display's view of the
// last run; the window turns it into texts).
enum class ErasureStatus : std::int32_t {
  None = 0,    // never started since the record was created
  Processing,  // started, the engine runs
  Aborting,    // the operator asked it to stop
  Formatting,  // the format after a good erasure runs
  Erased,      // ended with success (200, or 400 after the format)
  Aborted,     // ended by the operator's abort (-3)
  Failed,      // ended with a failure code (in statusCode)
};

// Values of DriveRecord::autoStartSeconds besides a countdown's seconds.
inline constexpr std::int32_t kNoAutoStart = -1;
// The countdown ran out, but a mandatory report field was empty: the operator starts it.
inline constexpr std::int32_t kAutoStartWaitsForFields = -2;

// A state in which no worker uses the record: Start is honoured.
inline bool IsSettled(DriveState state) noexcept {
  return state == DriveState::Idle || state == DriveState::Done || state == DriveState::Aborted;
}

struct DriveRecord {
  DriveRecord() noexcept;
  ~DriveRecord();
  DriveRecord(const DriveRecord&) = delete;
  DriveRecord& operator=(const DriveRecord&) = delete;

  // Records alive in the process: tests see that a removed record is freed once its last user is done.
  static long LiveCount() noexcept;

  DriveIdentity identity;
  std::wstring volumeText;  // "label (E:), label (F:)" as the list's volume column shows it
  // ASCII letters of the disk's volumes in the order A to Z, NUL-terminated.
  char driveLetters[36] = {};
  std::uint8_t stale = 0;  // set when a pass begins, cleared when the pass finds the disk again

  // The erasure, as the progress display shows it.
  std::int32_t progress = 0;    // percent last shown in the row's bar
  std::int32_t resultCode = 0;  // -1 while an erasure runs, then the engine's result (200: success)
  std::uint8_t erased = 0;      // the last erasure ended with 200
  std::uint8_t formatted = 0;   // formatted and labelled after it
  double avgSpeed = 0.0;        // running mean in MB/s
  std::int64_t speedSamples = 0;
  std::int64_t startTime = 0;       // seconds since 1970-01-01 UTC
  std::int64_t lastUpdateTime = 0;  // seconds since 1970-01-01 UTC
  std::int64_t secondsLeft = -1;    // estimate of the time left, -1 while none is known
  std::int32_t statusCode = 0;      // the last code the progress callback took, 0 before any
  // What the row shows of the erasure, as the progress display left it (same lock as above).
  ErasureStatus status = ErasureStatus::None;
  std::int64_t elapsedSeconds = -1;  // the elapsed-time column, -1 while none is shown
  std::int64_t endTime = 0;          // when the last run ended, seconds since 1970-01-01 UTC
  std::uint8_t buttonDisabled = 0;   // the row button is disabled while the format runs
  std::uint8_t repaintPosted = 0;    // a repaint request for this record is on its way to the window
  // The erasure station's countdown before the stick's erasure starts by itself: the seconds the row
  // shows, kNoAutoStart while none runs (written by the window's thread under the lock).
  std::int32_t autoStartSeconds = -1;

  std::atomic<DriveState> state{DriveState::Idle};
  // Polled by the engine through its address: one byte, written whole, non-zero asks it to stop.
  volatile std::uint8_t abortRequested = 0;

  std::uint32_t deviceNumber() const noexcept { return identity.deviceNumber; }
};

}  // namespace discovery
