// The erasure commands of the main window: a row's Start/Abort button (with the check of the mandatory
// extra fields, the warning, and one shred worker per Start). The window owns one and hands it the
// clicks. It keeps
// track of the jobs it started, so that the window (and the demo host) can tell when all have ended.
//
// Window's thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/erasure_host.h"
#include "discovery/drive_table.h"
#include "reports/extra_field_list.h"
#include "shredding/erasure_report_writer.h"
#include "shredding/progress_sink.h"
#include "shredding/shred_thread.h"

class ErasureControl {
 public:
  // Asks the operator whether the disk may be erased; true goes on. The default shows the shred warning
  // owned by the main window.
  using Confirmation = std::function<bool(const discovery::DriveIdentity& drive, const std::string& letters)>;

  explicit ErasureControl(ErasureHost& host);
  ErasureControl(const ErasureControl&) = delete;
  ErasureControl& operator=(const ErasureControl&) = delete;

  // Where every later job's progress goes: the drive list's progress callback and its context.
  void SetProgressSink(shredding::ProgressSink progress) { progress_ = progress; }
  const shredding::ProgressSink& ProgressSink() const noexcept { return progress_; }
  // Makes the report of every later job (the program's reports unless replaced).
  void SetReportWriters(shredding::ReportWriterFactory reports) { reports_ = std::move(reports); }
  void SetConfirmation(Confirmation confirm) { confirm_ = std::move(confirm); }

  // The click on the row button of that record: a station countdown is cancelled; else Start for a
  // disk at rest (once its mandatory fields are filled in), Abort for one being erased. A
  // record no longer listed is ignored.
  void OnRowButton(const discovery::DriveRecordPtr& record);
  // Starts every listed disk at rest at once, without the warning (the demo's unattended run). Returns
  // how many started.
  int StartAll();
  // The erasure station's start of a stick that arrived: as a Start click with its mandatory-field
  // check, but without the warning and without a box, since nobody need be there. False when it did not
  // start; `fieldsMissing` then says whether a mandatory field was empty.
  bool StartArrived(const discovery::DriveRecordPtr& record, bool* fieldsMissing);

  // The jobs started so far: how many, whether all have ended (reports written), whether all erased
  // with their reports saved.
  int StartedJobs() const noexcept { return static_cast<int>(jobs_.size()); }
  bool AllJobsEnded() const;
  bool AllJobsSucceeded() const;
  // Some job on the stick with that serial has ended with success.
  bool ErasedStick(const std::wstring& serial) const;

 private:
  struct StartedJob {
    std::weak_ptr<discovery::DriveRecord> record;
    std::shared_ptr<shredding::JobCompletion> completion;
    std::wstring serial;  // of the stick as the job took it
  };

  // The operator's texts of the row's extra-field boxes, one per field; false (after telling the
  // operator) when a mandatory one is empty.
  bool ReadExtraFields(std::int32_t row, std::shared_ptr<const reports::ExtraFieldList>& fields,
                       std::vector<std::wstring>& values, bool tellOperator = true) const;
  bool Start(const discovery::DriveRecordPtr& record, std::shared_ptr<const reports::ExtraFieldList> fields,
             std::vector<std::wstring> values, bool askFirst);
  void Abort(const discovery::DriveRecordPtr& record);
  bool JobRunningOn(const discovery::DriveRecord* record) const;
  std::wstring Text(const std::wstring& key) const;

  ErasureHost& host_;
  shredding::ProgressSink progress_;
  shredding::ReportWriterFactory reports_;
  Confirmation confirm_;
  std::vector<StartedJob> jobs_;
};
