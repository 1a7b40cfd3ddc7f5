// The report of one erasure job as the worker sees it: begun with the job before the engine runs,
// finished with the outcome on the worker's way out, whatever the outcome. Both calls run on the
// worker's thread, which is in the multithreaded apartment. The report takes everything from these two
// calls and never reads the drive record, which a later Start may already be resetting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shredding/erasure_job.h"

namespace shredding {

struct ErasureOutcome {
  int resultCode = 0;            // the engine's result (200: every pass written and verified), or kShred...
  bool erased = false;           // resultCode is 200
  bool aborted = false;          // the operator (or the window closing) stopped the engine
  bool diskChanged = false;      // the worker refused a disk that was not the listed one
  bool formatRequested = false;  // "FormatDrive" asked for a format after a successful erasure
  bool formatted = false;        // formatted (and, unless its message said otherwise, labelled)
  std::wstring fileSystem;       // the file system of the format, when formatted
  std::wstring volumeLabel;      // the label it was given, when formatted and labelled
  int rounds = 0;                // the method's overwrite rounds, as the engine gave them
  // The engine's own count of its job (every pass and its read-back) and what was left at its last
  // report; both 0 when it never reported.
  std::uint64_t jobBytes = 0;
  std::uint64_t bytesLeft = 0;
  double averageSpeed = 0.0;   // MB/s, the display's running mean
  std::int64_t startTime = 0;  // seconds since 1970-01-01 UTC: the Start
  std::int64_t endTime = 0;    // seconds since 1970-01-01 UTC: the outcome
};

class ErasureReportWriter {
 public:
  virtual ~ErasureReportWriter() = default;
  // Before the engine runs: the drive as confirmed, the method and its rounds, the extra fields.
  virtual void Begin(const ErasureJob& job, int rounds) = 0;
  // After the outcome: writes and saves the report (and whatever else its form keeps).
  // True when the report was saved.
  virtual bool Finish(const ErasureOutcome& outcome) = 0;
};

// Makes the report of a job, on the worker's thread; none means the job is not reported.
using ReportWriterFactory = std::function<std::unique_ptr<ErasureReportWriter>(const ErasureJob& job)>;

}  // namespace shredding
