// Everything one erasure needs, taken on the window's thread at Start: the worker and its report read
// only this copy, never a window or a record that a later discovery pass or the settings dialog may
// rewrite meanwhile.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/drive_identity.h"
#include "reports/extra_field_list.h"

namespace shredding {

struct ErasureJob {
  discovery::DriveIdentity drive;  // as listed when the operator confirmed the erasure
  std::string driveLetters;        // ASCII letters of the disk's volumes, A to Z
  std::int32_t method = 0;         // the erasure method's number ("ShredAlgo")
  bool formatAfterwards = false;   // "FormatDrive"
  std::int64_t startTime = 0;      // the Start, seconds since 1970-01-01 UTC
  // The extra report fields as the row showed them, and the texts the operator typed into their boxes
  // (one per field, in the same order).
  std::shared_ptr<const reports::ExtraFieldList> extraFields;
  std::vector<std::wstring> extraFieldValues;
};

}  // namespace shredding
