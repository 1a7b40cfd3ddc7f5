// The table of listed disks: a chain of DriveRecords sorted by device number that mirrors the rows of
// the drive list view one to one (the record at position i is row i). Shared by the window's thread,
// the discovery pass and the shred workers.
//
// Locking: `lock` guards the chain, `row` and `stale`. Every operation below takes it itself (it may be
// entered again by the thread that holds it), and holds it only for the walk: never while it sends a
// message to a window, sleeps or waits. Code that keeps a record pointer across several steps (the
// progress callback, painting) holds `lock` for those steps. Only the window's thread removes records,
// and a record whose shred worker still runs is unlinked but kept alive until that worker has ended.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "discovery/drive_record.h"
#include "framework/critical_section.h"

namespace discovery {

class DriveTable {
 public:
  DriveTable();
  ~DriveTable();
  DriveTable(const DriveTable&) = delete;
  DriveTable& operator=(const DriveTable&) = delete;

  // The record in row `row` (none past the end or below 0); sets its `row`.
  DriveRecord* findByRow(std::int32_t row);
  // The first record with that device number, or none; renumbers every record it passes.
  DriveRecord* findByDeviceNumber(std::uint32_t deviceNumber);
  bool anyBusy();
  std::int32_t count();
  // Renumbers every record and marks it stale, as a discovery pass begins.
  void markAllStale();
  // Creates a record for the device number and links it at its sorted place, after any record with the
  // same number. Returns the position; `created`, when given, receives the record.
  std::int32_t insertSorted(std::uint32_t deviceNumber, DriveRecord** created = nullptr);
  // Renumbers every record and empties its volume text and drive letters.
  void clearVolumeTexts();
  // Renumbers every record and, with a list view, writes each record's volume text into column 1 of its
  // row where the cell differs.
  void refreshVolumeColumn(HWND listView);
  // Asks the record's engine to stop, waits up to 30 x 200 ms for it to settle, then unlinks and frees
  // it. Returns the row it had, or -1 for none or a record of another table. Window's thread only.
  std::int32_t removeRecord(DriveRecord* record);
  // Removes every stale record that is not Busy together with its list row, then deletes list rows
  // beyond the last record. Window's thread only.
  void purgeStale(HWND listView);
  // Gives every record a freshly loaded list of extra report fields (after the settings have changed).
  void resetExtraFieldControls();
  // Asks every record's engine to stop (the window is closing).
  void abortAll();
  // Frees every record. The window calls it as it is destroyed, after its workers have ended.
  void destroyAll();

  // Takes `lock` by polling: try, and sleep 100 ms between tries; `betweenTries` (when given) runs after
  // each sleep (a worker lowers its priority there). For threads that must not block on the lock.
  void enterLockPolling(void (*betweenTries)() = nullptr);
  // Removed records that are kept alive only because their shred worker still runs.
  std::int32_t retiredCount();

  // Spin count 1024; the high bit asks older systems to pre-allocate the wait event.
  static constexpr DWORD kLockSpinCount = 0x80000400;

  framework::CriticalSection lock{kLockSpinCount};
  DriveRecord* head = nullptr;

 private:
  void freeOrRetire(DriveRecord* record);
  void freeFinishedRetired();

  std::vector<DriveRecord*> retired_;  // unlinked, freed once their worker has ended; under `lock`
};

}  // namespace discovery
