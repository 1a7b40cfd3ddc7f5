// Brings the drive table and the drive list up to date from one survey of the disks. Runs on the
// window's thread, which owns the list: a new record and its row appear together, so the list never
// paints a row with the controls of another disk.
#pragma once

#include <windows.h>

#include "discovery/disk_survey.h"
#include "discovery/drive_table.h"

namespace discovery {

// The list columns a pass writes.
enum DriveListColumn : int {
  kColumnStart = 0,
  kColumnName = 1,
  kColumnDevice = 2,
  kColumnProgress = 3,
  kColumnElapsed = 4,
  kColumnTimeLeft = 5,
  kColumnSpeed = 6,
  kColumnSize = 7,
  kColumnStatus = 8,
  kColumnSerial = 9,
};

// Marks every record stale, finds or creates the record (and row) of every surveyed disk and clears its
// mark, refreshes its identification and cells, then attaches the volume texts and letters. With
// records in the table and a list view, the name, device and serial columns are sized to their
// contents. `listView` may be none. Returns true when the table holds a record afterwards.
bool ApplySurvey(DriveTable& table, HWND listView, const DiskSurvey& survey);

}  // namespace discovery
