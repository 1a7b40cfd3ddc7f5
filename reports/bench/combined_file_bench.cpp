// How long one append to the combined file takes as the file grows: it should not depend on the file's
// size (one seek, one flushed write), also not when the end must be repaired after a crash.
//   combined_file_bench FOLDER [MIB]
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "reports/combined_file.h"
#include "reports/text_form.h"
#include "reports/xml_text.h"

namespace {

std::string Report(int number) {
  reports::TextReportInput input;
  input.drive.serialNumber = L"SN-" + std::to_wstring(number);
  input.drive.vendor = L"Vendor";
  input.drive.product = L"Stick";
  input.drive.sizeText = L"7.45";
  input.drive.sectorCountText = L"15630336";
  input.reportId = std::to_wstring(number);
  input.methodText = L"Zeros";
  input.times = {1714565100, 1714565160, 60};
  return reports::ToUtf8(reports::RenderReportText(input));
}

double MillisecondsOfAppends(const std::wstring& folder, int count) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) reports::AppendToCombinedFile(folder, Report(i));
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / count;
}

long long SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Grows the file to about `mib` MiB with whole reports, in large writes of our own.
void GrowTo(const std::wstring& path, int mib) {
  std::string block;
  for (int i = 0; block.size() < (1u << 20); ++i) block += Report(i);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<reports>\r\n";
  DWORD written = 0;
  WriteFile(file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr);
  for (int i = 0; i < mib; ++i) WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr);
  WriteFile(file, "</reports>\r\n", 12, &written, nullptr);
  CloseHandle(file);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::printf("usage: combined_file_bench FOLDER [MIB]\n");
    return 2;
  }
  std::wstring folder = argv[1];
  if (folder.back() != L'\\') folder += L'\\';
  const int mib = argc > 2 ? _wtoi(argv[2]) : 256;
  const std::wstring path = folder + reports::kCombinedFileName;
  constexpr int kAppends = 200;

  for (int size : {0, mib / 16, mib}) {
    GrowTo(path, size);
    const double ms = MillisecondsOfAppends(folder, kAppends);
    std::printf("all.xml of %7.1f MiB: %.3f ms per append (%d appends)\n", SizeOf(path) / 1048576.0, ms, kAppends);
  }
  // A damaged end: every append repairs it after the last whole report (one chunk read back).
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER end{};
  GetFileSizeEx(file, &end);
  end.QuadPart -= 5;
  SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
  CloseHandle(file);
  const auto start = std::chrono::steady_clock::now();
  reports::AppendToCombinedFile(folder, Report(1));
  std::printf("all.xml of %7.1f MiB with a damaged end: %.3f ms for the repairing append\n", SizeOf(path) / 1048576.0,
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  DeleteFileW(path.c_str());
  return 0;
}
