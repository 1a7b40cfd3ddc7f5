/*
 * Keeps a day's rows as tab-separated UTF-8 text. AppendSummaryRow adds one line at the end, and
 * ReadSummaryRows takes the file apart again, passing over lines that do not have the full set of
 * columns. Both depend on the same column order and result words.
 */
#include "reports/summary/summary_journal.h"

#include "framework/unique_resource.h"
#include "reports/report_file.h"
#include "reports/report_naming.h"
#include "reports/signing/signed_files.h"
#include "reports/xml_text.h"

namespace reports {
namespace {

constexpr char kHeader[] = "time\tserial\tmodel\tcapacity_bytes\tmethod\tresult\treport\tsha256\r\n";
// Indexed by the value of SummaryResult. The words are stored in existing journals, and a word not
// found here is read back as Failed.
constexpr const wchar_t* kResultWords[] = {L"erased", L"aborted", L"failed"};

// A value on one line of its own column: tabs and line breaks become blanks.
std::wstring Cell(std::wstring value) {
  for (wchar_t& c : value) {
    if (c == L'\t' || c == L'\r' || c == L'\n') c = L' ';
  }
  return value;
}

// Empty cells are kept, so a row with no digest still ends in an eighth, empty cell.
std::vector<std::wstring> Split(const std::wstring& line) {
  std::vector<std::wstring> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find(L'\t', start);
    cells.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
    if (tab == std::wstring::npos) return cells;
    start = tab + 1;
  }
}

}  // namespace

DWORD AppendSummaryRow(const std::wstring& path, const SummaryRow& row) {
  // With append access alone, writes go to the end of the file. Other programs may read meanwhile
  // but not write.
  framework::unique_hfile file(CreateFileW(ExtendedLengthPath(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  // On success OPEN_ALWAYS reports an existing file through the last error, which must be read
  // before another call changes it.
  const bool fresh = GetLastError() != ERROR_ALREADY_EXISTS;
  const std::wstring line = Cell(row.time) + L"\t" + Cell(row.serial) + L"\t" + Cell(row.model) + L"\t" +
                            std::to_wstring(row.capacityBytes) + L"\t" + Cell(row.method) + L"\t" +
                            kResultWords[static_cast<int>(row.result)] + L"\t" + Cell(row.reportFile) + L"\t" +
                            Cell(row.sha256) + L"\r\n";
  return WriteAllAndFlush(file.get(), (fresh ? std::string(kHeader) : std::string()) + ToUtf8(line));
}

std::vector<SummaryRow> ReadSummaryRows(const std::wstring& path) {
  std::vector<SummaryRow> rows;
  std::string bytes;
  if (!ReadWholeFile(path, bytes)) return rows;
  const std::wstring text = FromUtf8(bytes);
  std::size_t start = 0;
  bool header = true;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) break;  // a line not yet complete
    std::wstring line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    // The first line is passed over whatever it contains.
    if (std::exchange(header, false)) continue;
    const std::vector<std::wstring> cells = Split(line);
    if (cells.size() != 8) continue;
    SummaryRow row;
    row.time = cells[0];
    row.serial = cells[1];
    row.model = cells[2];
    // Text that is not a number gives 0.
    row.capacityBytes = _wcstoui64(cells[3].c_str(), nullptr, 10);
    row.method = cells[4];
    for (int i = 0; i < 3; ++i) {
      if (cells[5] == kResultWords[i]) row.result = static_cast<SummaryResult>(i);
    }
    row.reportFile = cells[6];
    row.sha256 = cells[7];
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace reports
