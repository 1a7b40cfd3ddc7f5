// What the shred worker hands to a report: the disk, the method and the extra fields as the job took
// them at Start, and, at the end, how the erasure went. Plain, copyable data: a report never reads a
// drive record, a window or the registry definitions of the fields again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "discovery/drive_identity.h"
#include "discovery/drive_record.h"
#include "reports/extra_field_list.h"

namespace reports {

struct ReportSubject {
  discovery::DriveIdentity drive;  // as listed when the operator confirmed the erasure
  std::int32_t method = 0;         // the erasure method's number, as given to the engine
  std::int32_t rounds = 0;         // its overwrite passes (the engine's TVRGetNrOfRounds), 0 when unknown
  // The row's extra fields and what the operator typed into their boxes at Start, one text per field
  // in list order (a missing text counts as the field's default). None: no fields.
  std::shared_ptr<const ExtraFieldList> extraFields;
  std::vector<std::wstring> extraFieldValues;
};

// How the job ended, as the worker knows it when it writes the report.
struct ErasureOutcome {
  std::int32_t engineResult = -1;  // TVRRMShred's result (200: every pass written and read back); -1: not run
  bool erased = false;             // the engine returned 200
  bool formatted = false;          // formatted afterwards (the format itself succeeded)
  discovery::DriveState finalState = discovery::DriveState::Done;  // Done, Aborted or Lost
  // The engine's own count of its job, from its progress: the bytes of every pass written and read
  // back, and the bytes still left at its last report. Both 0 when the engine never reported.
  std::uint64_t jobBytes = 0;
  std::uint64_t bytesLeft = 0;
  bool formatRequested = false;  // "FormatDrive" asked for a format after a good erasure
  std::wstring fileSystem;       // the file system put on the disk, when formatted
  std::wstring volumeLabel;      // the label it was given, when formatted and labelled
};

// The text the operator gave for the field at `index`, or the field's default when the job holds none.
std::wstring FieldValue(const ReportSubject& subject, std::size_t index);

}  // namespace reports
