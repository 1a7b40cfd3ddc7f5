// The table of listed disks: their records, sorted by device number, mirroring the rows of the drive list
// one to one (the record at position i is shown in row i). Shared by the window's thread, the discovery
// pass and the shred workers.
//
// Records are shared: the table holds one reference to each, every worker that uses a record holds
// another. The chain is changed only by the window's thread (which also owns the list's rows); `lock`
// guards the chain and the record fields that workers write, and is held only for field work: never
// while a message is sent to a window, across I/O, a sleep or a wait.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "discovery/drive_record.h"
#include "framework/critical_section.h"

namespace discovery {

using DriveRecordPtr = std::shared_ptr<DriveRecord>;

class DriveTable {
 public:
  DriveTable();
  ~DriveTable();
  DriveTable(const DriveTable&) = delete;
  DriveTable& operator=(const DriveTable&) = delete;

  // The record in row `row`, or none past the end or below 0.
  DriveRecordPtr findByRow(std::int32_t row);
  // The first record with that device number, or none.
  DriveRecordPtr findByDeviceNumber(std::uint32_t deviceNumber);
  // The row of a record of this table, or -1.
  std::int32_t rowOf(const DriveRecord* record);
  bool anyBusy();
  std::int32_t count();
  // Every record, in row order (a copy of the references: safe to walk without the lock).
  std::vector<DriveRecordPtr> records();
  // Marks every record stale, as a discovery pass begins.
  void markAllStale();
  // Creates a record for the identity's device number and links it at its sorted place, after any record
  // with the same number. Returns the row it got; `created`, when given, receives the record.
  std::int32_t insertSorted(const DriveIdentity& identity, DriveRecordPtr* created = nullptr);
  // Empties every record's volume text and drive letters.
  void clearVolumeTexts();
  // Asks the record's engine to stop and unlinks it at once; whoever still holds it keeps it alive.
  // Returns the row it had, or -1 for none or a record of another table. Window's thread only.
  std::int32_t removeRecord(const DriveRecord* record);
  // Removes every stale record that is not Busy. Returns the rows they had, highest first, so that the
  // caller can delete the list's rows in that order. Window's thread only.
  std::vector<std::int32_t> purgeStale();
  // Asks every record's engine to stop (the window is closing).
  void abortAll();
  // Lets go of every record. Workers that still hold one keep it alive.
  void destroyAll();

  // Takes `lock` by polling: try, and sleep 100 ms between tries; `betweenTries` (when given) runs after
  // each sleep (a worker lowers its priority there). For threads that must not block on the lock.
  void enterLockPolling(void (*betweenTries)() = nullptr);

  // Spin count 1024; the high bit asks older systems to pre-allocate the wait event.
  static constexpr DWORD kLockSpinCount = 0x80000400;

  framework::CriticalSection lock{kLockSpinCount};

 private:
  std::int32_t indexOf(const DriveRecord* record) const;  // under `lock`

  std::vector<DriveRecordPtr> records_;  // sorted by device number; under `lock`
};

}  // namespace discovery
