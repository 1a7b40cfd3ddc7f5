// The day's erasure summary as a PDF 1.4 document: A4 landscape pages in the standard fonts
// (Windows-1252 text), a title, a table with one row per erasure and a footer line that says who signed
// it (or that it is not signed). Enough for any PDF reader, and text that can be searched and copied.
#pragma once

#include <string>
#include <vector>

#include "reports/summary/summary_journal.h"

namespace reports {

struct SummaryTexts {
  std::wstring title;
  std::wstring subtitle;
  std::vector<std::wstring> columns;  // eight headings, in the order of the row's values
  std::wstring results[3];            // erased, aborted, failed
  std::wstring footer;
  std::wstring pageFormat;  // with "{page}" and "{pages}"
};

std::string WriteSummaryPdf(const SummaryTexts& texts, const std::vector<SummaryRow>& rows);

// `pattern` with each "{name}" replaced by its value.
std::wstring FillPlaceholders(std::wstring pattern, const std::vector<std::pair<std::wstring, std::wstring>>& values);

}  // namespace reports
