// The component form of a report: the report component builds the document from a tree of named,
// typed values, saves it and delivers it. This class makes the calls, in the order the component
// expects them; a call whose HRESULT reports failure throws ComponentCallFailed, so the report can fall
// back to the text form.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "reports/bstr.h"
#include "reports/certificate_facts.h"
#include "reports/drive_values.h"
#include "reports/erasure_figures.h"
#include "reports/report_component_interface.h"
#include "reports/report_subject.h"
#include "reports/well_known_values.h"

namespace reports {

class ComponentCallFailed : public std::runtime_error {
 public:
  ComponentCallFailed(const wchar_t* operation, HRESULT result)
      : std::runtime_error("report component call failed"), operation(operation), result(result) {}
  const wchar_t* operation;
  HRESULT result;
};

// The time values of one drive report, taken when it is written.
struct DriveReportTimes {
  std::int64_t start = 0;           // seconds since 1970 UTC
  std::int64_t now = 0;             // when the drive report was written
  std::int64_t elapsedSeconds = 0;  // now - start
};

DriveReportTimes TimesAt(std::int64_t start, std::int64_t now);

// What the component form writes about the machine ("RemoveOperationInfoInLog" leaves it out).
struct MachineData {
  std::wstring computerName;
  std::wstring userName;
  std::wstring versionText;
};

class ComponentForm {
 public:
  explicit ComponentForm(ReportComponentPtr component) noexcept : component_(std::move(component)) {}

  // Names the product and the program's version.
  void Initialize(const std::wstring& productName, const std::wstring& programVersion);
  // The well-known values, then the subject's extra fields; returns the mail address of an "Extra"
  // field titled "mailreporttoaddress" (empty when there is none).
  std::wstring AddUserFields(const std::vector<NamedValue>& wellKnown, const ReportSubject& subject);
  // The drive's nodes and values, the erasure's values on the root.
  // `resultText` is the outcome's result in the current language (ResultText).
  void WriteDriveReport(const DriveValues& drive, const ReportSubject& subject, const ErasureOutcome& outcome,
                        const std::wstring& resultText, const DriveReportTimes& times, int reportCount);
  // What a certificate of sanitisation names beyond the erasure, after the drive report's values:
  // the parties that are known and the engine's version (when known).
  void AddCertificateFacts(const ReportParties& parties, const std::wstring& engineVersion);
  // The "operating_system" section with computer name, user name and version.
  void AddMachineData(const MachineData& machine);
  // The component's name for a proposed report path.
  std::wstring MakeFileName(const std::wstring& proposed);
  // True when the component saved the whole file.
  bool SaveTo(const std::wstring& path);
  void Deliver(const std::wstring& mailTo, const std::wstring& productName, const std::wstring& reportPath);

 private:
  std::wstring Node(const wchar_t* operation, HRESULT result, const Bstr& node) const;
  void AddValue(const std::wstring& parent, const wchar_t* type, const wchar_t* name, const std::wstring& value);
  void AddOutcomeValues(const std::wstring& root, const ErasureFigures& figures, const std::wstring& resultText);
  void AddToBoth(const std::wstring& target, const std::wstring& disk, const wchar_t* type, const wchar_t* name,
                 const std::wstring& value);

  ReportComponentPtr component_;
  std::wstring root_;  // the root's handle, once asked for
};

}  // namespace reports
