// A writer of the combined file that a test kills: it appends reports to a folder's "all.xml" and tells
// the test after each step (an event), so the test can end it with TerminateProcess between or during
// its writes.
//   combined_file_writer FOLDER MODE EVENT
// MODE "loop": appends report after report as the program does, signalling after each, until killed.
// MODE "no-closing-line": writes one report over the closing line and signals, then waits to be killed
//   before it writes the closing line (as a writer that needs two writes would leave the file).
// MODE "torn": writes half of a report over the closing line, signals, waits to be killed.
#include <windows.h>

#include <string>

#include "reports/combined_file.h"
#include "reports/tests/sample_report.h"

namespace {

int WriteOverClosingLine(const std::wstring& folder, const std::string& bytes, HANDLE event) {
  HANDLE file = CreateFileW((folder + reports::kCombinedFileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  LARGE_INTEGER position;
  position.QuadPart = size.QuadPart - 12;
  SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  FlushFileBuffers(file);
  SetEvent(event);
  Sleep(INFINITE);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const std::wstring folder = std::wstring(argv[1]) + L"\\";
  const std::wstring mode = argv[2];
  HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
  if (!event) return 2;
  if (mode == L"loop") {
    for (int number = 1;; ++number) {
      if (reports::AppendToCombinedFile(folder, report_test::SampleReport(number)).result !=
          reports::CombinedResult::Appended) {
        return 1;
      }
      SetEvent(event);
    }
  }
  const std::string report = report_test::SampleReport(99);
  if (mode == L"no-closing-line") return WriteOverClosingLine(folder, report, event);
  if (mode == L"torn") return WriteOverClosingLine(folder, report.substr(0, report.size() / 2), event);
  return 2;
}
