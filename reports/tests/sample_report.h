// A text-form report of a fixed disk, numbered, for the combined-file tests and their writer process.
#pragma once

#include <string>

#include "reports/text_form.h"
#include "reports/xml_text.h"

namespace report_test {

inline std::string SampleReport(int number) {
  reports::TextReportInput input;
  input.drive.serialNumber = L"SN-" + std::to_wstring(number);
  input.drive.vendor = L"Vendor & Co";
  input.drive.product = L"Stick";
  input.drive.busEnumerator = L"USBSTOR";
  input.drive.sizeText = L"7.45";
  input.drive.sectorCountText = L"15630336";
  input.reportId = std::to_wstring(1000 + number);
  input.versionText = L"3.1.0.27";
  input.method = 0;
  input.methodText = L"Zeros";
  input.rounds = 1;
  input.times = {1714565100, 1714565100 + 60, 60};
  input.outcome.engineResult = 200;
  input.outcome.erased = true;
  return reports::ToUtf8(reports::RenderReportText(input));
}

}  // namespace report_test
