// The erasure report of one job. The shred worker makes it on its own thread just before the engine
// runs, and writes and saves it on its way out, whatever the outcome:
//
//   framework::ComApartment com(COINIT_MULTITHREADED);   // for the whole worker, outliving the report
//   std::unique_ptr<reports::ErasureReport> report = reports::ErasureReport::Create(subject);
//   ... engine run, format ...
//   report->WriteDriveReport(outcome);
//   report->Save(&savedPath);
//   report.reset();                                       // before the worker leaves COM
//
// A report has one of two forms, chosen when it is made: the report component's (when it can be
// created) or the program's own XML text with the combined file "all.xml". A component call that fails
// does not cost the report: it continues in the text form. Nothing here throws; every operation runs
// on the thread that made the report.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "reports/component_form.h"
#include "reports/drive_values.h"
#include "reports/report_component_interface.h"
#include "reports/report_subject.h"
#include "reports/text_form.h"

namespace reports {

class WmiConnection;

class ErasureReport {
 public:
  // Takes the start time, connects to WMI, makes the component with `makeComponent` (none, or a
  // component whose set-up fails: the text form), names the report file and writes the well-known values
  // and the subject's extra fields. None only when memory runs out.
  static std::unique_ptr<ErasureReport> Create(ReportSubject subject,
                                               const ComponentFactory& makeComponent = CreateReportComponent) noexcept;
  ~ErasureReport();
  ErasureReport(const ErasureReport&) = delete;
  ErasureReport& operator=(const ErasureReport&) = delete;

  // The drive's report with the time values of now, at the end of the job. Called once; Save calls it
  // with an outcome of "not erased" when the worker did not.
  void WriteDriveReport(const ErasureOutcome& outcome) noexcept;

  // Writes the report file (the text form: also adds it to "all.xml" unless "DeactivateAllXML" is
  // set). 1 when the report was saved, 0 when it was not (the operator cancelled the Save As dialog that
  // a report file which cannot be written brings up, or it failed). `savedPath`, when given, receives
  // the path of the report file.
  int Save(std::wstring* savedPath = nullptr) noexcept;

  bool UsesComponent() const noexcept { return component_.has_value(); }
  bool HasSystemInformation() const noexcept { return systemInfo_ != nullptr; }
  std::int64_t StartTime() const noexcept { return startTime_; }
  // The path the report file is meant for (a number may still be added when it is saved).
  const std::wstring& ReportPath() const noexcept { return reportPath_; }
  // The mail address the component form delivers the report to ("mailreporttoaddress" field).
  const std::wstring& MailTo() const noexcept { return mailTo_; }

 private:
  explicit ErasureReport(ReportSubject subject);
  void Start(const ComponentFactory& makeComponent);
  void FallBackToText(const ComponentCallFailed& failure) noexcept;
  int SaveWithComponent(std::wstring* savedPath);
  int SaveAsText(std::wstring* savedPath);
  std::wstring ReportText();

  ReportSubject subject_;
  DriveValues drive_;
  std::unique_ptr<WmiConnection> systemInfo_;  // none: WMI could not be reached
  std::int64_t startTime_ = 0;
  std::optional<ComponentForm> component_;  // none: the text form
  std::wstring reportPath_;
  std::wstring productName_;
  std::wstring versionText_;
  std::wstring reportId_;
  std::wstring engineVersion_;
  std::vector<NamedValue> wellKnown_;
  std::wstring mailTo_;
  int reportCount_ = 0;
  bool driveReportWritten_ = false;
  DriveReportTimes times_;
  ErasureOutcome outcome_;
};

}  // namespace reports
