// The erasure commands of the main window: a row's Start/Abort button (with the check of the mandatory
// extra fields, the warning, and one shred worker per Start), the header's Settings, About and Update,
// and the two information texts below the list. The window owns one and hands it the clicks. It keeps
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

#include "discovery/drive_table.h"
#include "reports/extra_field_list.h"
#include "shredding/erasure_report_writer.h"
#include "shredding/progress_sink.h"
#include "shredding/shred_thread.h"

class CTVRPerimoDlg;
class HeaderCommands;

class ErasureControl {
 public:
  // Asks the operator whether the disk may be erased; true goes on. The default shows the shred warning
  // owned by the main window.
  using Confirmation = std::function<bool(const discovery::DriveIdentity& drive, const std::string& letters)>;
  // The extra report fields whose edit boxes every row shows, in column order; none for no fields.
  using ExtraFieldSource = std::function<std::shared_ptr<const reports::ExtraFieldList>()>;

  explicit ErasureControl(CTVRPerimoDlg& window);
  ErasureControl(const ErasureControl&) = delete;
  ErasureControl& operator=(const ErasureControl&) = delete;

  // Where every later job's progress goes: the drive list's progress callback and its context.
  void SetProgressSink(shredding::ProgressSink progress) { progress_ = progress; }
  const shredding::ProgressSink& ProgressSink() const noexcept { return progress_; }
  // Makes the report of every later job (the program's reports unless replaced).
  void SetReportWriters(shredding::ReportWriterFactory reports) { reports_ = std::move(reports); }
  // The rows' extra fields, and what rebuilds their columns after the settings dialog.
  void SetExtraFields(ExtraFieldSource fields, std::function<void()> rebuildColumns = {});
  void SetConfirmation(Confirmation confirm) { confirm_ = std::move(confirm); }
  void SetHeaderCommands(HeaderCommands* commands) noexcept { header_ = commands; }

  // A row button's click, by its control id (the drive list knows whose button it is); the id of no
  // row's button is ignored.
  void OnRowButton(UINT controlId);
  // The click on the row button of the disk with that device number: Start for a disk at rest (once its
  // mandatory fields are filled in), Abort for one being erased.
  void OnRowButtonOfDisk(std::uint32_t deviceNumber);
  // Starts every listed disk at rest at once, without the warning (the demo's unattended run). Returns
  // how many started.
  int StartAll();
  // The erasure station's start of a stick that arrived: as a Start click with its mandatory-field
  // check, but without the warning and without a box, since nobody need be there. False when it did not
  // start; `fieldsMissing` then says whether a mandatory field was empty.
  bool StartArrived(const discovery::DriveRecordPtr& record, bool* fieldsMissing);

  void OnSettings();
  void OnAbout();
  // The updater; when it started the installer, the window closes.
  void OnUpdate();
  // Sets the window's info and warning texts (controls 1008 and 1009) for the settings as they are now.
  void RefreshInfoTexts();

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

  CTVRPerimoDlg& window_;
  shredding::ProgressSink progress_;
  shredding::ReportWriterFactory reports_;
  ExtraFieldSource extraFields_;
  std::function<void()> rebuildExtraFieldColumns_;
  Confirmation confirm_;
  HeaderCommands* header_ = nullptr;
  std::vector<StartedJob> jobs_;
};
