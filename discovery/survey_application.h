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
  // The rows at which new records were linked, in the order they were linked: the list inserts its
  // rows in the same order to stay aligned.
  std::vector<std::int32_t> insertedRows;
  bool anyRecord = false;  // the table holds a record afterwards
};

// Marks every record stale, finds or creates the record of every surveyed disk and clears its mark,
// refreshes its identification, then attaches the volume texts and letters.
SurveyOutcome ApplySurvey(DriveTable& table, const DiskSurvey& survey);

}  // namespace discovery
