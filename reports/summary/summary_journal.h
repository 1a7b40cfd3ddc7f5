// The rows of a day's erasure summary, kept beside it as "Summary <date>.tsv" (UTF-8, tab-separated,
// a header line first), so that the summary can be written again whole after every report. One line
// per erasure, appended when its report is saved; never rewritten.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace reports {

enum class SummaryResult { Erased, Aborted, Failed };

struct SummaryRow {
  std::wstring time;  // local "HH:MM:SS"
  std::wstring serial;
  std::wstring model;
  std::uint64_t capacityBytes = 0;
  std::wstring method;
  SummaryResult result = SummaryResult::Failed;
  std::wstring reportFile;  // the report's file name
  std::wstring sha256;      // of the report file's bytes, lower-case hexadecimal
};

// Appends `row` to the journal at `path` (made with its header line when missing); the system error, or
// ERROR_SUCCESS.
DWORD AppendSummaryRow(const std::wstring& path, const SummaryRow& row);

// Every row of the journal at `path`, in the order they were appended; none when it cannot be read.
std::vector<SummaryRow> ReadSummaryRows(const std::wstring& path);

}  // namespace reports
