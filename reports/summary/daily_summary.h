// The day's erasure summary: "Summary <date>.pdf" in the report folder, one table row per erasure of
// that day (time, serial number, model, capacity, method, result, report file and its SHA-256), written
// again whole and signed after each report, whichever form the report took. Its rows are kept in
// "Summary <date>.tsv" beside it.
#pragma once

#include <cstdint>
#include <string>

#include "reports/drive_values.h"
#include "reports/report_subject.h"
#include "reports/summary/summary_journal.h"

namespace reports {

// The row of an erasure whose report was saved at `reportPath`, ended at `endTime` (seconds since
// 1970 UTC); the digest is of the report file as it is now.
SummaryRow SummaryRowOf(const DriveValues& drive, const ErasureOutcome& outcome, std::int64_t endTime,
                        const std::wstring& method, const std::wstring& reportPath);

// Adds the row to the summary of the local day of `endTime` in `reportFolder` (ending with a
// backslash) and writes that summary again. Failures are traced; the report itself is already saved.
void AddToDailySummary(const std::wstring& reportFolder, const SummaryRow& row, std::int64_t endTime) noexcept;

// The summary's file name for the local day of `time` ("Summary 2024-05-01.pdf").
std::wstring SummaryFileName(std::int64_t time);

}  // namespace reports
