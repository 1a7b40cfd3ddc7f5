// One listed disk: its identification as discovery found it, its row's controls and the state of its
// erasure. Records live in the DriveTable's chain, sorted by device number, and are owned by the table.
//
// Which thread writes what (the table's lock is `DriveTable::lock`):
//  - chain links, `row` and `stale`, and the identification texts (`volumeText` to `sectorCountText`,
//    `driveLetters`): only under the lock, because the window paints from them while a discovery pass
//    runs on its own thread;
//  - erasure fields (`progress` to `lastUpdateTime`, `resultCode`, `erased`, `formatted`): the shred
//    worker and the progress callback;
//  - `state` and `abortRequested`: read by other threads without the lock, hence atomic or one byte.
// Windows of the record's controls belong to the window's thread, so only that thread frees records.
#pragma once

#include <windows.h>

#include <winioctl.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/controls.h"
#include "framework/unique_resource.h"
#include "reports/extra_field_list.h"

namespace discovery {

enum class DriveState : std::int32_t {
  Idle = 0,     // never erased since the record was created
  Busy = 1,     // an erasure, or the format after it, is running
  Done = 2,     // the last run ended, successfully or with a failure code
  Aborted = 4,  // the last run was aborted
  Lost = 5,     // the engine hit a write error or the disk went away; the final report moves it on
};

// A state in which no worker uses the record: Start is honoured, and the record may be freed.
inline bool IsSettled(DriveState state) noexcept {
  return state == DriveState::Idle || state == DriveState::Done || state == DriveState::Aborted;
}

struct DriveRecord {
  DriveRecord();
  ~DriveRecord();
  DriveRecord(const DriveRecord&) = delete;
  DriveRecord& operator=(const DriveRecord&) = delete;

  // The running shred worker's thread (a handle of the record's own, so it stays valid after the
  // worker object has deleted itself); none when no erasure was started.
  framework::unique_handle shredThreadHandle;
  // The row's Start/Abort button and progress bar: created here without windows; the drive list makes
  // their windows.
  std::unique_ptr<framework::CButton> startButton;
  std::unique_ptr<framework::CProgressCtrl> progressBar;
  // ASCII letters of the disk's volumes in the order A to Z, NUL-terminated.
  char driveLetters[36] = {};
  std::uint64_t sizeBytes = 0;
  std::int32_t progress = 0;
  std::atomic<DriveState> state{DriveState::Idle};
  std::int32_t resultCode = 0;  // -1 while an erasure runs, then the engine's result (200: success)
  std::uint8_t erased = 0;
  std::uint8_t formatted = 0;
  double avgSpeed = 0.0;  // running mean in MB/s
  std::int64_t speedSamples = 0;
  std::int64_t startTime = 0;       // seconds since 1970-01-01 UTC
  std::int64_t lastUpdateTime = 0;  // seconds since 1970-01-01 UTC
  // Polled by the engine through its address: one byte, written whole, non-zero asks it to stop.
  volatile std::uint8_t abortRequested = 0;
  std::int32_t row = 0;      // position in the chain = row in the list view; rewritten by every walk
  std::uint8_t stale = 0;    // set when a pass begins, cleared when the pass finds the disk again
  std::uint32_t deviceNumber = 0;  // the key: chain order, engine target, row button id 1124 + number
  std::wstring devicePath;
  std::wstring volumeText;  // "label (E:), label (F:)" as list column 1 shows it
  std::wstring serialNumber;
  std::wstring vendorId;
  std::wstring productId;
  std::wstring enumeratorName;
  std::wstring sizeGBText;
  std::wstring sectorCountText;
  DISK_GEOMETRY geometry{};
  std::uint32_t logicalSectorSize = 0;  // preferred to geometry.BytesPerSector when not 0
  std::uint32_t busType = 0;            // STORAGE_BUS_TYPE number
  std::uint32_t deviceId = 0;
  std::wstring deviceIdentification;
  std::array<std::wstring, 4> deviceIdentificationExtras;  // further descriptor texts, released with the record
  // The disk's own extra report fields with their edit boxes.
  std::unique_ptr<reports::ExtraFieldList> extraFieldControls;
  // Lists replaced while a shred worker was still running, which may read them for its report.
  std::vector<std::unique_ptr<reports::ExtraFieldList>> supersededExtraFields;
  DriveRecord* next = nullptr;  // higher or equal device number
  DriveRecord* prev = nullptr;
};

// Frees a record in the order its parts depend on: visible windows are hidden before their objects go.
void freeRecord(DriveRecord* record) noexcept;

}  // namespace discovery
