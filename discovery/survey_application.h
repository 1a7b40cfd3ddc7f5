// Brings the drive table up to date from one survey of the disks. Runs on the window's thread, which
// alone links records in and out, and which inserts the list's rows for the new records in the same
// message, so the list never paints a row with the controls of another disk.
#pragma once

#include <cstdint>
#include <vector>

#include "discovery/disk_survey.h"
#include "discovery/drive_table.h"

namespace discovery {

struct SurveyOutcome {
  // The rows of records unlinked because another stick now has their device number, in the order they
  // were unlinked, all before any new record was linked: the list deletes these rows first.
  std::vector<std::int32_t> removedRows;
  // The rows at which new records were linked, in the order they were linked: the list inserts its
  // rows in the same order to stay aligned.
  std::vector<std::int32_t> insertedRows;
  // The new records, in the same order.
  std::vector<DriveRecordPtr> insertedRecords;
  bool anyRecord = false;  // the table holds a record afterwards
  // A stick was left out because the record of another one with its device number is still being
  // erased: a pass after that erasure has ended lists it.
  bool deferredDisk = false;
};

// True when the surveyed disk is the physical stick the identity describes: same device path, serial
// and size. A value that either side could not read counts for neither.
bool IsSameStick(const DriveIdentity& known, const IdentifiedDisk& disk);

// Marks every record stale, finds the record of every surveyed disk (its device number and the same
// stick) or creates one, clears its mark, refreshes its identification, then attaches the volume texts
// and letters. A record whose number another stick has now is unlinked first, so that stick gets a
// fresh record and row instead of the old one's state; while that record is still in an erasure the new
// stick waits (the engine reports by device number).
SurveyOutcome ApplySurvey(DriveTable& table, const DiskSurvey& survey);

}  // namespace discovery
